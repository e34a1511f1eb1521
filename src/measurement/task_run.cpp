#include "measurement/task_run.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "common/run_state.h"
#include "platform/host.h"
#include "tester/commands.h"
#include "tester/dispatch.h"
#include "tester/models.h"
#include "tester/tester_record.h"

namespace qmb {
namespace {

/// Time on the sequencer is counted in 10 ns.
constexpr int64_t Sequencer_Units_Per_Ms = 100'000;
/// What a task may take beyond its own time: the tester's set-up, the polls, a slow host.
constexpr int64_t Spare_Time_Factor = 3;
constexpr std::chrono::milliseconds Spare_Time = 60s;

/// Far beyond the task's own time, for the lead of each segment as the tester reads it and each of its points.
std::chrono::milliseconds Longest_Wait(const Task_Description& task)
{
    const int64_t tick = Selected_Capabilities().Sequencer_Time_Divisor;
    int64_t time = 0;
    for (const Task_Segment& segment : task.segments) {
        const int64_t lead = segment.has_lead ? int64_t{static_cast<uint32_t>(segment.delay_count)} * tick : 0;
        time += lead + std::ssize(segment.points) * int64_t{std::max(segment.period, 0)};
    }
    return std::chrono::milliseconds(Spare_Time_Factor * (time / Sequencer_Units_Per_Ms)) + Spare_Time;
}

Error::Code Wait_For_Task(const Task_Description& task, Error::Code when_stopped)
{
    const Wait_Outcome outcome = Wait_Tester_Not_Busy(Longest_Wait(task));
    if (outcome == Wait_Outcome::Done)
        return Error::None;
    // The sequencer would otherwise play the rest of its table into the sample.
    Abort_Task();
    switch (outcome) {
    case Wait_Outcome::Stopped:
        return when_stopped;
    case Wait_Outcome::Timed_Out:
        return Error::Pipeline_Timeout;
    default:
        return Error::Read_Back_Failed;
    }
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
    Switched_On_At().output = false;
    if (const Error::Code failure = Wait_For_Task(task, Error::Manual_Stop))
        return failure;
    const bool pipeline_lags = Clock_Of(Selected_Capabilities(), Fast_Clock_Selected).second_wait;
    return pipeline_lags ? Wait_For_Task(task, Error::Pipeline_Timeout) : Error::None;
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
