#include "measurement/output.h"

#include <algorithm>

#include "accessories/amplifiers/board_class.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "accessories/amplifiers/task_preparation.h"
#include "accessories/usb_instruments/chamber.h"
#include "common/drive_offset.h"
#include "common/export_guard.h"
#include "common/run_state.h"
#include "measurement/request_guard.h"
#include "measurement/task_run.h"
#include "measurement/task_setup.h"
#include "tester/calibration.h"
#include "tester/commands.h"
#include "tester/dispatch.h"
#include "tester/tester_record.h"

namespace qmb {

bool Stop_Drive()
{
    // A tester that missed the abort would play on: its reset stops it, and brings its drive to 0 V.
    const bool aborted = Abort_Task();
    if (!aborted)
        Reset_Tester_Device();
    return Return_Drive_To_Rest() && aborted;
}

bool Output_May_Be_Running()
{
    return Output_Active || Output_Started;
}

bool Output_May_Be_Running_Anywhere()
{
    return Output_May_Be_Running() ||
           std::ranges::any_of(Testers_On_Record(), [](Device_Index device) { return Switched_On_At(device).output; });
}

Error::Code Begin_Output_Task(Tester_Request_Block& request)
{
    request.Error_Code = Error::None;
    request.Amplification_Level = std::max(request.Amplification_Level, 0);
    if (!Task_Buffers_Allocated())
        return Error::Generic;
    // Without the drive's correction the sample would get another voltage than the one asked for.
    if (!Calibration_Recalled)
        return Calibration_Not_Recalled;
    // Its timing would be counted as the family selected before the small testers' start-up counts it; a single point
    // would also be read back in that family's records, and its range set up with that family's packet.
    const bool served = request.Task_Code == Task::Single_Point ? Family_Serves_Selected_Tester()
                                                                : Output_Timebase_Serves_Selected_Tester();
    if (!served)
        return Error::Unsupported_Tester;
    return request.Amplifier_Mode == Internal_Amplifier_Mode ? Check_Amplifier_Ready_For_Task(request) : Error::None;
}

Error::Code Start_Output(Tester_Request_Block& request, const Task_Description& task, int32_t largest_drive_code)
{
    if (const Error::Code refusal = Check_Task_Fits(task))
        return refusal;
    if (const Error::Code refusal = Prepare_Amplifier_For_DC_Task(request, largest_drive_code)) {
        Release_Amplifiers(request);
        return refusal;
    }
    // Even a download that fails may have reached the tester.
    Output_Started = true;
    Switched_On_At().output = true;
    return Guarded(Error::Download_Failed, [&] { return Download_Task_Stream(task); });
}

void Finish_Output_Task(Tester_Request_Block& request, Error::Code outcome)
{
    request.Error_Code = outcome;
    if (outcome == Error::Download_Failed)
        Shut_Output_Down(request);
}

void Shut_Output_Down(const Tester_Request_Block& request)
{
    Stop_Drive();
    Release_Amplifiers(request);
}

namespace {

/// On the tester at Current_Tester_Index, with the drive offset that it had before its output.
void End_Output()
{
    Drive_Offset = Saved_Drive_Offset;
    // One that has not taken the stop stays on the record, for the next selection and the unload to stop again.
    const bool stopped = Stop_Drive();
    Idle_Routed_Channel(1);
    Idle_Routed_Channel(2);
    Idle_Internal_PIC_Amplifier();
    if (stopped)
        Switched_On_At().output = false;
}

} // namespace

void Cancel_Measurement()
{
    Guarded(Stop_Chamber_Motor_Briefly);
    Guarded(End_Output);
    // A tester that has left keeps its output on the record, for when it is back.
    for (const Device_Index device : Testers_On_Record()) {
        if (device != Current_Tester_Index && Switched_On_At(device).output) {
            const Tester_Turn turn(device);
            Guarded(End_Output);
        }
    }
    Output_Active = Output_Started = Waveform_Continuous = false;
}

} // namespace qmb

int32_t QMB_CALL Cancel_LRN_Waveform_or_Bias()
{
    qmb::Guarded(qmb::Cancel_Measurement);
    return 1;
}
