/*
 * Fills the header for families 110 and 120, which measure through the TIA on every run and take
 * their range as a level byte, with no range packet chosen here. Both share the timebase and the
 * header set-up; they differ in the reference value and scale that they report back in the
 * request.
 */
#include "tester/families/family_110.h"

#include "common/drive_offset.h"
#include "tester/families/setup_steps.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr int32_t Output_Level = 1;

/// The header's range word carries one switch for each built-in ferroelectric capacitor.
void Connect_Built_In_Samples(const Tester_Request_Block& request, Task_Header& header)
{
    header.range_word[0] = request.Internal_Reference_3 != 0;
    header.range_word[1] = request.Internal_Reference_4 != 0;
}

Header_Setup Set_Up_Header(Tester_Request_Block& request, const Run_Shape& /*run*/, Task_Header& header)
{
    Select_Sense_Path(true);
    Set_Level_Byte(header, request.Amplification_Level);
    Report_Reference(request, Element_0);
    // Family 110 reports its element as the model has it, without this tester's correction.
    if (Tester_Family == Family_110)
        request.Reference_Value = Selected_Capabilities().Sense_Elements[Element_0];
    Connect_Built_In_Samples(request, header);
    return {.sequencer_constant = Selected_Capabilities().Normal_Run_Constant};
}

Error::Code Set_Up_Options_120(Tester_Request_Block& request, Task_Header& header, bool /*pass_flag*/)
{
    // An output runs at level 1 whatever was asked for, and the request is changed to say so.
    Set_Level_Byte(header, Output_Level);
    request.Amplification_Level = Output_Level;
    Select_Drive_Offset(Output_Level);
    request.Reference_Value = Selected_Capabilities().Sense_Elements[Element_0];
    Connect_Built_In_Samples(request, header);
    return Error::None;
}

Error::Code Set_Up_Options_110(Tester_Request_Block& request, Task_Header& header, bool pass_flag)
{
    // Has to come first: it writes the model's reference value, which the next line replaces with
    // Sense_Element_Value's.
    const Error::Code fault = Set_Up_Options_120(request, header, pass_flag);
    request.Reference_Value = Sense_Element_Value(Element_0);
    request.Reference_Scale = Selected_Capabilities().Reference_Scale;
    return fault;
}

} // namespace

// The initializers go by position, so they depend on the member order of Family_Backend. The
// remaining three pointers stay null.
const Family_Backend Family_110_Backend{Slow_Timebase, Set_Up_Header, Set_Up_Options_110};
const Family_Backend Family_120_Backend{Slow_Timebase, Set_Up_Header, Set_Up_Options_120};

} // namespace qmb
