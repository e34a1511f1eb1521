#include "measurement/dc_bias.h"

#include <optional>

#include "common/drive_offset.h"
#include "common/run_state.h"
#include "measurement/drive_code.h"
#include "measurement/output.h"
#include "measurement/request_guard.h"
#include "measurement/task_builders.h"
#include "measurement/task_setup.h"
#include "tester/models.h"

namespace qmb {
namespace {

Error::Code Start_DC_Bias(DC_Bias_Request& request, DC_Table& table)
{
    Tester_Request_Block& common = request.Common;
    if (const Error::Code refusal = Begin_Output_Task(common))
        return refusal;

    const int32_t header_mode = Selected_Capabilities().Task_Header_Mode;
    if (common.Task_Code == Task::Single_Point) {
        // A family without the low-resistance ranges keeps the path that it has.
        if (const std::optional<Header_Setup> setup = Run_Task_Range_Config(common); setup && setup->fault)
            return setup->fault;
    } else if (const Error::Code failure = Run_Task_Options_Setup(common, header_mode)) {
        return failure;
    }

    Saved_Drive_Offset = Drive_Offset;
    if (const Error::Code refusal = Build_DC_Words(request, table))
        return refusal;
    const int32_t period = Selected_Capabilities().Slow_Clock.Min_Period;
    return Start_Output(common, Build_Output_Task(common, table.words, period, header_mode), table.largest_drive_code);
}

} // namespace

Error::Code Build_DC_Words(const DC_Bias_Request& request, DC_Table& table)
{
    auto converter = Drive_Converter::For_Output(request.Common.Voltage_Scale);
    table.words.fill(converter.Convert(request.DC_Level));
    table.largest_drive_code = converter.Largest();
    return converter.Refusal();
}

DC_Table Execute_DC_Bias_Task(DC_Bias_Request& request)
{
    DC_Table table;
    Finish_Output_Task(request.Common, Start_DC_Bias(request, table));
    return table;
}

} // namespace qmb

bool QMB_CALL Execute_LRN_DC_Bias(DC_Bias_Request* request)
{
    return qmb::Run_Guarded(request, qmb::Execute_DC_Bias_Task);
}
