// The steps from which the families' set-ups are made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QMB_USB_Driver.h"
#include "tester/task_header.h"

namespace qmb {

/// The request's Amplifier_Mode from which an external amplifier drives the sample.
inline constexpr int32_t First_External_Mode = 2;

inline bool Uses_Internal_Amplifier(const Tester_Request_Block& request)
{
    return request.Amplifier_Mode == 1;
}

/// The integrator's capacitors, smallest first. The fast path has two of its own.
enum Sense_Element : uint8_t { Element_0, Element_1, Element_2, Element_3, Fast_Element_0, Fast_Element_1 };

/// The model's value plus this tester's correction.
int32_t Sense_Element_Value(Sense_Element element);
/// The element of a level, where each level has its own up to `largest`.
Sense_Element Element_Of_Level(int32_t level, Sense_Element largest);
/// Tells the host which capacitor the run's charge refers to.
void Report_Reference(Tester_Request_Block& request, Sense_Element element);

/// Sets TIA_Mode and Charge_Polarity.
void Select_Sense_Path(bool through_tia);
void Set_Level_Byte(Task_Header& header, int32_t value);
/// The sequencer constant on the families that have one for short runs.
int32_t Run_Constant(const Tester_Request_Block& request, const Run_Shape& run);

/// The bits that connect each built-in sample.
struct Reference_Relays {
    uint32_t capacitor;
    uint32_t resistor;
    uint32_t ferroelectric_a;
    uint32_t ferroelectric_b;

    /// Those that the request asks for. None while its return is switched off.
    [[nodiscard]] uint32_t For(const Tester_Request_Block& request) const;
};

/// The slow clock of most families: whole units, and never faster than the converters.
int32_t Slow_Timebase(const Tester_Capability_Record& tester, int32_t period, bool fast_clock);
/// In 10 ns.
int32_t Shortest_Output_Period(const Tester_Capability_Record& tester);

} // namespace qmb
