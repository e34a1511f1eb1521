#include "measurement/task_run.h"

#include "common/run_state.h"
#include "platform/host.h"
#include "tester/commands.h"
#include "tester/dispatch.h"
#include "tester/models.h"

namespace qmb {
namespace {

Error::Code Wait_For_Task(Error::Code when_stopped)
{
    const Wait_Outcome outcome = Wait_Tester_Not_Busy();
    if (outcome == Wait_Outcome::Done)
        return Error::None;
    // The sequencer would otherwise play the rest of its table into the sample.
    Abort_Task();
    return outcome == Wait_Outcome::Stopped ? when_stopped : Error::Read_Back_Failed;
}

} // namespace

Error::Code Download_Task_Stream(const Task_Description& task)
{
    if (const Error::Code refusal = Check_Task_Fits(task))
        return refusal;
    Serialise_Task_Stream(task);
    return Download_Tester_Task(Task_Stream) ? Error::None : Error::Download_Failed;
}

Error::Code Start_Acquisition_And_Wait(const Task_Description& task)
{
    if (const Error::Code failure = Download_Task_Stream(task))
        return failure;
    Output_Started = false; // The tester holds one task at a time.
    if (const Error::Code failure = Wait_For_Task(Error::Manual_Stop))
        return failure;
    const bool pipeline_lags = Clock_Of(Selected_Capabilities(), Fast_Clock_Selected).second_wait;
    return pipeline_lags ? Wait_For_Task(Error::Pipeline_Timeout) : Error::None;
}

Error::Code Read_Back_Task_Data(const Read_Back_Request& request, Records points)
{
    return Read_Task_Data(request, Task_Stream_Layout, points).value_or(Error::Read_Back_Failed);
}

bool Abort_Task()
{
    return Abort_Tester_Sequence();
}

void Task_Pre_Readback()
{
    Reset_Current_Tester_If_Supported();
}

bool Return_Drive_To_Rest()
{
    const bool sent = Set_Drive_To_Rest_Level();
    platform::Sleep(40ms);
    return sent;
}

} // namespace qmb
