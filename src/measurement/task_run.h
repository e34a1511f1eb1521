// Runs a task on the selected tester and fetches what it measured.
#pragma once

#include <span>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "measurement/task_stream.h"
#include "tester/read_back.h"

namespace qmb {

using Records = std::span<Result_Record>;
using Const_Records = std::span<const Result_Record>;

/// A result above the two that only judge the amplification level ends its acquisition: nothing more is driven.
constexpr bool Is_Hard(int32_t result)
{
    return result > Error::Amplification_Too_Low;
}

/// A stop, or a tester that stayed busy far beyond its task: nothing more is tried.
constexpr bool Is_Stop(int32_t result)
{
    return result == Error::Manual_Stop || result == Error::Pipeline_Timeout;
}

/// Serialises the task and starts it. Gives the refusals of Check_Task_Fits, or Error::Download_Failed.
Error::Code Download_Task_Stream(const Task_Description& task);
/// The same, and waits for its end. A stop or a failed wait aborts it; a tester still busy far beyond the task's own
/// time gives Error::Pipeline_Timeout.
Error::Code Start_Acquisition_And_Wait(const Task_Description& task);
/// The points of the task last downloaded. Gives Error::Read_Back_Failed, or what the tester's status says of the run.
Error::Code Read_Back_Task_Data(const Read_Back_Request& request, Records points);

/// False when the tester did not take the abort.
bool Abort_Task();
/// Readies the tester for the next run once its data are read: a reset, on the families that take one.
void Task_Pre_Readback();
/// Puts the drive at 0 V and lets it settle. False when the tester could not be told.
bool Return_Drive_To_Rest();

} // namespace qmb
