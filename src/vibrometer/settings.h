// All that the library remembers of the vibrometer between calls.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/load_state.h"

namespace qmb {

/// The record that the host has registered, and still owns.
inline Vibrometer_Settings_Record* Vibrometer_Pointer = nullptr;
/// Set by the host for one hysteresis measurement, which clears it.
inline uint8_t Use_Vibrometer = 0;
inline const Load_State Vibrometer_State{Vibrometer_Pointer, Use_Vibrometer};

} // namespace qmb
