// Keeps a task's drive within what an external board and its amplifier are rated for.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb {

/// Error::None when the board is set up and the drive code, amplified, is within both ratings.
Error::Code Check_Requested_Voltage_Limit(int32_t drive_code, int32_t channel, int32_t route);

} // namespace qmb
