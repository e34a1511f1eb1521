/*
 * Converts periods to timebase values and fills headers for two backends that differ in one step:
 * family 50 selects the integrator path before a run, family 60 goes straight to the common
 * set-up. Measured runs and outputs have separate timebase functions, because they count in
 * different units and treat short periods differently.
 */
#include "tester/families/family_50.h"

#include <algorithm>

#include "common/drive_offset.h"
#include "tester/families/setup_steps.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr int32_t Output_Level = 1;

int32_t Timebase(const Tester_Capability_Record& tester, int32_t period, bool fast_clock)
{
    const int32_t unit = fast_clock ? tester.Timebase_Unit_A : tester.Timebase_Unit_B;
    const int32_t length = std::max(period, fast_clock ? unit : Shortest_Output_Period(tester));
    // The three shortest periods bypass the counter and are chosen by number.
    return length <= 3 ? std::max(length - 1, 0) : length / unit;
}

int32_t Output_Timebase(const Tester_Capability_Record& tester, int32_t period, bool fast_clock)
{
    const int32_t unit = fast_clock ? Shortest_Output_Period(tester) : tester.Timebase_Unit_B;
    // Raising the period to one unit first keeps the result at 1 or more: with a unit of 25, a
    // period of 10 gives 1 and 60 gives 2.
    return std::max(period, unit) / unit;
}

Header_Setup Set_Up_Header_60(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    Set_Level_Byte(header, request.Amplification_Level);
    Report_Reference(request, Element_Of_Level(request.Amplification_Level, Element_1));
    return {.sequencer_constant = Run_Constant(request, run)};
}

Header_Setup Set_Up_Header_50(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    Select_Sense_Path(false);
    return Set_Up_Header_60(request, run, header);
}

Error::Code Set_Up_Options(Tester_Request_Block& request, Task_Header& header, bool /*pass_flag*/)
{
    Set_Level_Byte(header, Output_Level);
    Select_Drive_Offset(Output_Level);
    // The header goes out with level 1, but the request comes back holding the model's top level.
    request.Amplification_Level = Selected_Capabilities().Top_Amplification_Level;
    return Error::None;
}

} // namespace

// These initialisers are positional, so their order must follow the member order of
// Family_Backend.
const Family_Backend Family_50_Backend{Timebase, Set_Up_Header_50, Set_Up_Options, Output_Timebase};
const Family_Backend Family_60_Backend{Timebase, Set_Up_Header_60, Set_Up_Options, Output_Timebase};

} // namespace qmb
