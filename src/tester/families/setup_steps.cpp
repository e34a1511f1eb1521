#include "tester/families/setup_steps.h"

#include <algorithm>

#include "common/conversions.h"
#include "common/run_state.h"
#include "tester/calibration.h"
#include "tester/models.h"

namespace qmb {

int32_t Sense_Element_Value(Sense_Element element)
{
    constexpr int32_t Femtofarads = 1000; // The Reference_Scale in which the corrections are stored.
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const int32_t nominal = tester.Sense_Elements[element >= Fast_Element_0 ? element - Fast_Element_0 : element];
    const int32_t correction = CSense_Offset_Table[element];
    return Saturate(int64_t{nominal} + (tester.Reference_Scale == Femtofarads ? correction : correction / Femtofarads));
}

Sense_Element Element_Of_Level(int32_t level, Sense_Element largest)
{
    return static_cast<Sense_Element>(std::clamp<int32_t>(level, Element_0, largest));
}

void Report_Reference(Tester_Request_Block& request, Sense_Element element)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    request.Reference_Value = Sense_Element_Value(element);
    request.Reference_Scale = tester.Reference_Scale;
    request.Family_Setup_Value = tester.Family_Setup_Value;
}

void Select_Sense_Path(bool through_tia)
{
    TIA_Mode = through_tia;
    Charge_Polarity = through_tia ? -1 : 1;
}

void Set_Level_Byte(Task_Header& header, int32_t value)
{
    header.level = static_cast<uint8_t>(value);
    header.level_high = 0;
}

int32_t Run_Constant(const Tester_Request_Block& request, const Run_Shape& run)
{
    constexpr int32_t First_Pulse_Code = 150;
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const bool pulses = request.Task_Code >= First_Pulse_Code && request.Task_Code <= Task::Pulse;
    const int64_t threshold = pulses ? 2 * int64_t{tester.Fast_Pulse_Threshold} : tester.Fast_Mode_Threshold;
    return run.Length() < threshold ? tester.Short_Run_Constant : tester.Normal_Run_Constant;
}

uint32_t Reference_Relays::For(const Tester_Request_Block& request) const
{
    if (request.Return_Switch == 0)
        return 0;
    return (request.Internal_Reference_1 != 0 ? capacitor : 0) | (request.Internal_Reference_2 != 0 ? resistor : 0) |
           (request.Internal_Reference_3 != 0 ? ferroelectric_a : 0) |
           (request.Internal_Reference_4 != 0 ? ferroelectric_b : 0);
}

int32_t Slow_Timebase(const Tester_Capability_Record& tester, int32_t period, bool /*fast_clock*/)
{
    return std::max(period, Shortest_Output_Period(tester)) / tester.Timebase_Unit_B;
}

int32_t Shortest_Output_Period(const Tester_Capability_Record& tester)
{
    return tester.Output.Min_Period / 10;
}

} // namespace qmb
