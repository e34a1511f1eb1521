// The tester models: which record describes the selected tester, and the family whose routines serve it.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/load_state.h"
#include "common/tester_state.h"
#include "tester/family_code.h"

namespace qmb {

// Written by Select_Tester_Family, and put back by a Tester_Turn (tester/tester_record.h).
inline Family_Code Tester_Family = Family_101;
inline uint32_t Tester_Version_Byte = 0;
inline bool Tester_I2C_Bus_Present = false;
inline const Load_State Family_State{Tester_Family, Tester_Version_Byte, Tester_I2C_Bus_Present};
inline const Tester_State Family_Words{Tester_Family, Tester_Version_Byte, Tester_I2C_Bus_Present};

/// Whether Tester_Family is one of these.
template <typename... Code>
bool Family_Is(Code... families)
{
    return ((Tester_Family == families) || ...);
}

/// Families 100 to 103.
inline bool Is_Full_Size_Tester()
{
    return Family_Is(Family_100, Family_101, Family_102, Family_103);
}

/// Families 45 and 46, in which the bits of every byte on the internal buses are mirrored.
inline bool Has_Reversed_Buses()
{
    return Family_Is(Family_45, Family_46);
}

/// Every family but the sensor tester's.
inline bool Has_Sequencer()
{
    return Tester_Family != Family_133;
}

/// Clears the host's options, and forgets whatever was written into the records.
void Build_Capability_Records();
/// Sets the three family words from the tester at Current_Tester_Index.
void Select_Tester_Family();

/// The record of the tester at Current_Tester_Index, for its version and for Fast_Waveform_Mode. The reference stays
/// valid; after the mode has changed it is that of the other twin, which differs in its levels and sense elements.
const Tester_Capability_Record& Selected_Capabilities();
const Tester_Timing_Record& Get_Tester_Timing_Record();

/// Everything in a record that exists once for each of the two clocks.
struct Sequencer_Clock {
    Tester_Clock_Limits limits;
    int32_t max_points;          ///< Of a hysteresis.
    int32_t compensation_points; ///< Most points of a compensation run.
    bool second_wait;
    int32_t segment_option; ///< Also the gap words of a pulse or a tickle.
    Tester_Read_Back_Lag lag;
    int32_t repeats;
    int32_t count_base;
    int32_t pulse_words;
};

constexpr Sequencer_Clock Clock_Of(const Tester_Capability_Record& tester, bool fast)
{
    return {
        .limits = fast ? tester.Fast_Clock : tester.Slow_Clock,
        .max_points = fast ? tester.Max_Points : tester.Slow_Clock_Points,
        .compensation_points = fast ? tester.Fast_Clock_Points : tester.Slow_Clock_Points,
        .second_wait = (fast ? tester.Fast_Clock_Second_Wait : tester.Slow_Clock_Second_Wait) != 0,
        .segment_option = fast ? tester.Segment_Option_Pass1 : tester.Segment_Option_Pass0,
        .lag = fast ? tester.Fast_Clock_Lag : tester.Slow_Clock_Lag,
        .repeats = fast ? tester.Fast_Clock_Repeats : tester.Slow_Clock_Repeats,
        .count_base = fast ? tester.Fast_Clock_Count_Base : tester.Slow_Clock_Count_Base,
        .pulse_words = fast ? tester.Fast_Clock_Pulse_Words : tester.Slow_Clock_Pulse_Words,
    };
}

} // namespace qmb
