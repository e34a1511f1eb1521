// What the DC bias and the waveform share: an output that the tester plays until it is cancelled.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "common/load_state.h"
#include "measurement/task_stream.h"

namespace qmb {

/// The running waveform lets the next one replace it.
inline bool Waveform_Continuous = false;
inline const Load_State Waveform_State{Waveform_Continuous};

/// The tester may be playing an output, or the coded entry counts one as active.
bool Output_May_Be_Running();
/// The same, or another tester on the record may be playing one.
bool Output_May_Be_Running_Anywhere();

/// Clears the request's outcome, and says whether the tester and its internal amplifier can take an output.
Error::Code Begin_Output_Task(Tester_Request_Block& request);
/// Routes the amplifier and starts the task. After a refusal or a failure the amplifiers are idle.
Error::Code Start_Output(Tester_Request_Block& request, const Task_Description& task, int32_t largest_drive_code);
/// Writes the outcome. After a failed transfer nobody knows what the tester plays, so that also shuts it down.
void Finish_Output_Task(Tester_Request_Block& request, Error::Code outcome);
/// Rests the drive. A running task would overwrite the rest level, so it is stopped first. False unless the tester took
/// both.
bool Stop_Drive();
/// The same, and idles the request's amplifiers.
void Shut_Output_Down(const Tester_Request_Block& request);

/// The same for whatever runs, on both channels, on the selected tester and on every other that plays an output; the
/// coded entry takes measurements again afterwards.
void Cancel_Measurement();

} // namespace qmb
