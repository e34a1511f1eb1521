/*
 * Prepares runs and outputs for a tester whose test head has switches of its own, and refuses to
 * go on when the head is in the wrong mode. The header set-up services the head, reads it again
 * and keeps the mode from that second reading. The options set-up then judges an output by the
 * kept mode.
 */
#include "tester/families/family_70.h"

#include <optional>

#include "common/drive_offset.h"
#include "common/load_state.h"
#include "tester/families/setup_steps.h"
#include "tester/test_head.h"

namespace qmb {
namespace {

constexpr int32_t Output_Level = 3;
constexpr int32_t Continue_Level_Byte = 6;
constexpr uint8_t Status_Not_In_Virtual_Ground = 2;

/// Whether the head was out of its virtual-ground mode at the last measured run.
std::optional<bool> Family_70_Head_Flag;
const Load_State Head_Flag_State{Family_70_Head_Flag};

Header_Setup Set_Up_Header(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    Select_Sense_Path(true);
    Set_Level_Byte(header, request.Amplification_Level);
    Report_Reference(request, Element_0);
    const Test_Head_Status head = Service_Test_Head();
    // The division works on the scale left by Report_Reference, so it has to follow that call. A
    // head that does not answer leaves the scale as it is.
    if (head.answers && head.reduced_scale)
        request.Reference_Scale /= 100;

    const Test_Head_Status mode = Read_Test_Head_Status();
    Family_70_Head_Flag = mode.not_in_virtual_ground;
    // Without its switches the charge could be out by a factor of 100, or measured in the wrong mode.
    Error::Code fault = Error::None;
    // Both readings must have succeeded, and a failed one is reported ahead of a wrong mode.
    if (!head.was_read || !mode.was_read)
        fault = Error::Download_Failed;
    else if (mode.not_in_virtual_ground)
        fault = Error::Head_Not_In_Virtual_Ground;
    return {.sequencer_constant = Run_Constant(request, run), .fault = fault};
}

Error::Code Set_Up_Options(Tester_Request_Block& request, Task_Header& header, bool /*pass_flag*/)
{
    if (request.Waveform_Continue == 0) {
        Set_Level_Byte(header, Output_Level);
        Select_Drive_Offset(Output_Level);
    } else {
        // A continued waveform sends level byte 6 and leaves the drive offset as it was.
        Set_Level_Byte(header, Continue_Level_Byte);
    }
    const Test_Head_Status head = Service_Test_Head();
    // The fresh reading counts just while no header set-up has stored a mode; after that the
    // stored one decides.
    return Family_70_Head_Flag.value_or(head.not_in_virtual_ground) ? Error::Head_Not_In_Virtual_Ground : Error::None;
}

Error::Code Decode_Status(uint8_t status)
{
    return status == Status_Not_In_Virtual_Ground ? Error::Head_Not_In_Virtual_Ground : Error::None;
}

} // namespace

const Family_Backend Family_70_Backend{
    .timebase = Slow_Timebase,
    .set_up_header = Set_Up_Header,
    .set_up_options = Set_Up_Options,
    .decode_status = Decode_Status,
};

} // namespace qmb
