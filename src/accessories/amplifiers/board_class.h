// What kind of board is on an amplifier channel now.
#pragma once

#include <cstdint>

#include "accessories/amplifiers/board_records.h"

namespace qmb {

/// Also notices a high-voltage interface that has gone, and idles one that is new or reports a fault.
Board_Word Read_Amp_Board_Class(int32_t channel);

/// Idles the channel when its board is of the routed class, or a route on it is still selected. False when that fails.
bool Idle_Routed_Channel(int32_t channel);

} // namespace qmb
