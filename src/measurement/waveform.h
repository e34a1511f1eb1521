// The waveform: a cycle of the host's voltages, repeated until it is cancelled.
#pragma once

#include "QMB_USB_Driver.h"

namespace qmb {

void Execute_Waveform_Task(Waveform_Request& request);

} // namespace qmb
