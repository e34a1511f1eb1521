// The oscilloscope of the small testers (families 110, 120 and 133).
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"

namespace qmb {

bool Is_OSC_Ready();
bool Start_OSC_Capture(int32_t period, uint32_t count);
/// Always true.
bool Stop_OSC_Capture();
bool Transfer_OSC_Data(Oscilloscope_Transfer& transfer);

} // namespace qmb
