// What the host has switched on or off. Written by the option exports, read on every floor.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/load_state.h"

namespace qmb {

inline constexpr int32_t Driver_Version = 54500;

/// Cleared whenever the model records are built, which is at load and at every tester selection.
inline Evaluation_Booleans Host_Options{};
inline bool Drive_Offset_Compensation = true;
/// ANDed with the model's sync output bit.
inline int32_t Sync_Output_Mask = -1;
inline bool Stop_Window_Enabled = true;

inline const Load_State Host_Options_State{Host_Options, Drive_Offset_Compensation, Sync_Output_Mask,
                                           Stop_Window_Enabled};

} // namespace qmb
