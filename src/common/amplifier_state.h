// What the tester's own routines must know of the amplifiers. Written in accessories/, except where stated.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

/// Slot 0 of the range table is the tester's own drive.
inline constexpr int32_t Tester_Drive_Range = 0;
/// No range is selected: the amplifier is idle, parked, or between two ranges after a failure.
inline constexpr int32_t No_Amp_Range = -1;
/// The selected range of the internal amplifier.
inline int32_t Current_Amp_Range_Index = Tester_Drive_Range;
/// Gain of the external 200 V amplifier, 0 for none.
inline int32_t External_Amp_Gain = 0;
/// An amplifier is wired permanently into the drive. Decided by Find_First_Amplifier, when the host asks for the
/// accessory configuration.
inline bool HV_Interface_Detected = false;

/// The host reads it in place.
inline Amplifier_Ranges Amplifier_Range_Table{};
/// Which internal amplifier the tester has.
inline uint32_t& Internal_Amplifier_ID = Amplifier_Range_Table.Amplifier_ID;

inline const Load_State Amplifier_State{Current_Amp_Range_Index, External_Amp_Gain, HV_Interface_Detected,
                                        Amplifier_Range_Table};
inline const Tester_State Amplifiers_Of_Tester{Current_Amp_Range_Index, External_Amp_Gain, HV_Interface_Detected,
                                               Amplifier_Range_Table};

/// A slot of the table; slot 0 for an index outside it.
inline Amplifier_Range Amp_Range(int32_t index)
{
    const Amplifier_Ranges& table = Amplifier_Range_Table;
    const int32_t k = index >= 0 && index < Max_Amplifier_Ranges ? index : 0;
    return {table.Voltage_Limit[k],
            table.Current_Limit[k],
            table.Slew_Rate[k],
            table.Gain[k],
            table.Offset[k],
            table.Monitor_Ratio[k],
            table.Monitor_Offset[k],
            table.Rise_Time[k],
            table.Fall_Time[k],
            table.Large_Signal_Bandwidth[k],
            table.Small_Signal_Bandwidth[k]};
}

/// The selected range; the tester's own drive while none is selected.
inline Amplifier_Range Current_Amp_Range()
{
    return Amp_Range(Current_Amp_Range_Index);
}

// The ID of an amplifier with a controller (a PIC) reads 0xAs00vvrr: s the speed variant, vv the voltage class
// (03 30 V, 10 100 V, 20 200 V, 50 500 V) and rr the revision (0 the first, 1 A, ... 11 K).

constexpr bool Is_PIC_Amplifier(uint32_t id)
{
    return id >> 28 == 0xA;
}

/// 1, 2 or 5.
constexpr uint32_t Hundreds_Of_Volts(uint32_t id)
{
    return id >> 12 & 0xF;
}

constexpr uint32_t Revision_Of(uint32_t id)
{
    return id & 0xF;
}

/// The internal amplifier is one of the 500 V kind, whose controller switches the signal path itself.
inline bool Has_500V_PIC_Amplifier()
{
    return Is_PIC_Amplifier(Internal_Amplifier_ID) && Hundreds_Of_Volts(Internal_Amplifier_ID) == 5;
}

} // namespace qmb
