// Writes what a board code stands for into the amplifier or the board that is attached.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb {

/// Error::I2C_Write at the first byte that cannot be written; Error::Unknown_Board_Code when the code is not
/// that of an amplifier or an amplifier board.
Error::Code Write_Amplifier_Factory_Record(uint32_t board_code);

} // namespace qmb
