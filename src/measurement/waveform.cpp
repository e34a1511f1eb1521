#include "measurement/waveform.h"

#include <algorithm>
#include <span>

#include "common/amplifier_state.h"
#include "common/buffers.h"
#include "common/drive_offset.h"
#include "common/run_state.h"
#include "measurement/drive_code.h"
#include "measurement/output.h"
#include "measurement/request_guard.h"
#include "measurement/task_builders.h"
#include "measurement/task_setup.h"
#include "tester/commands.h"
#include "tester/dispatch.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// The table holds as many whole cycles as last this long (100 ms), if they fit.
constexpr int64_t Table_Length = 10'000'000;

int64_t Cycle_Length(const Waveform_Request& request)
{
    return int64_t{request.Waveform_Point_Period} * request.Waveform_Points_Per_Cycle;
}

Error::Code Check_Cycle(const Waveform_Request& request)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const int32_t points = request.Waveform_Points_Per_Cycle;
    if (points < 1 || points > tester.Output.Max_Table_Words)
        return Error::Too_Many_Points;
    if (Cycle_Length(request) < std::max(tester.Min_Waveform_Cycle, 1))
        return Error::Waveform_Period_Too_Short;
    return Error::None;
}

Const_Table Build_Waveform_Words(const Waveform_Request& request, Drive_Converter& converter)
{
    const std::span<const int32_t> voltages(&request.Waveform_Voltages[0], request.Waveform_Points_Per_Cycle);
    const int32_t cycles_that_fit = Selected_Capabilities().Output.Max_Table_Words / request.Waveform_Points_Per_Cycle;
    const auto cycles = std::clamp<int64_t>(Table_Length / Cycle_Length(request), 1, cycles_that_fit);

    const Table table = Work_Buffer.first(static_cast<size_t>(cycles) * voltages.size());
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = converter.Convert(voltages[k % voltages.size()], request.Common.Voltage_Offset);
    if (request.Waveform_Mode_Switch == 0)
        std::rotate(table.begin(), table.begin() + 1, table.end());
    return table;
}

Error::Code Download_Waveform(Waveform_Request& request)
{
    Tester_Request_Block& common = request.Common;
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const int32_t mode = request.Waveform_Mode_Switch != 0 ? tester.Task_Header_Mode : tester.Repeating_Header_Mode;
    if (const Error::Code failure = Run_Task_Options_Setup(common, mode))
        return failure;

    // These families play a waveform without the ramp offset's correction. Cancelling it puts the offset back.
    Saved_Drive_Offset = Drive_Offset;
    if (Family_Is(Family_48, Family_80, Family_90, Family_101, Family_102, Family_103))
        Drive_Offset = 0;

    if (const Error::Code refusal = Check_Cycle(request))
        return refusal;
    auto converter = Drive_Converter::For_Output(common.Voltage_Scale);
    const Const_Table table = Build_Waveform_Words(request, converter);
    if (const Error::Code refusal = converter.Refusal())
        return refusal;
    return Start_Output(common, Build_Output_Task(common, table, request.Waveform_Point_Period, mode),
                        converter.Largest());
}

Error::Code Start_Waveform(Waveform_Request& request)
{
    Tester_Request_Block& common = request.Common;
    common.Task_Code = Task::Waveform;
    Waveform_Continuous = request.Continuous_Output != 0;
    if (const Error::Code refusal = Begin_Output_Task(common))
        return refusal;
    // Family 80's hardware holds no continuous high voltage without its interface: it is the driven tester's own
    // family that counts here, even after the small testers' start-up has turned to another.
    if (Selected_Capabilities().Family == Family_80 && !HV_Interface_Detected && common.Amplifier_Mode > 0)
        return Error::No_Continuous_High_Voltage;

    if (request.Waveform_Point_Period == 0)
        request.Waveform_Point_Period = 1;
    if (common.Waveform_Continue != 0) {
        // Otherwise a tester of another family than the one selected before would be sent a request that it does not
        // take, or not be sent the one it does.
        if (!Continue_Command_Serves_Selected_Tester())
            return Error::Unsupported_Tester;
        return Send_Tester_Command_D6() ? Error::None : Error::Download_Failed;
    }
    return Download_Waveform(request);
}

} // namespace

void Execute_Waveform_Task(Waveform_Request& request)
{
    Finish_Output_Task(request.Common, Start_Waveform(request));
}

} // namespace qmb

bool QMB_CALL Execute_LRN_Waveform(Waveform_Request* request)
{
    return qmb::Run_Guarded(request, qmb::Execute_Waveform_Task);
}
