// Writes what a board code stands for into the amplifier or the board that is attached.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb {

/// Error::I2C_Write at the first byte that cannot be written; Error::Unknown_Board_Code when the code is not
/// that of an amplifier or an amplifier board.
Error::Code Write_Amplifier_Factory_Record(uint32_t board_code);

/// The boards of the accessory bus that have a code of their own.
inline constexpr uint32_t ME_Fixture_Code = 0x700010;
inline constexpr uint32_t KLNS_Code = 0x800020;

/// Whether the code names something whose record can be written: an amplifier, a board or one of those fixtures.
bool Is_Known_Board_Code(uint32_t board_code);

} // namespace qmb
