// The five measured tasks. Each returns when the measurement is over and the amplifiers are safe again, and leaves
// its outcome in the request's Error_Code and its results behind the request's common part.
#pragma once

#include "QMB_USB_Driver.h"
#include "common/load_state.h"

namespace qmb {

/// The next pulse request is only played: no ranging, no results. Cleared by that request, whatever its outcome.
inline bool Pulse_Sync = false;
inline const Load_State Pulse_State{Pulse_Sync};

void Execute_Hysteresis_Task(Hysteresis_Request& request);
void Execute_Multipass_Hysteresis_Task(Hysteresis_Request& request);
void Execute_Pulse_Task(Pulse_Request& request);
void Execute_Leakage_Task(Leakage_Request& request);
void Execute_CV_Task(CV_Request& request);

} // namespace qmb
