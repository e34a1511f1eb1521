// The external amplifiers that have one range record, by their board codes.
#pragma once

#include <cstdint>
#include <optional>

#include "accessories/amplifiers/board_layout.h"

namespace qmb {

std::optional<Amp_Range_Record> Find_External_Amplifier(uint32_t board_code);

} // namespace qmb
