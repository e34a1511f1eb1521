// Reads the records of the board on an amplifier channel. Behind a high-voltage interface they come from its cache.
#pragma once

#include <cstdint>

#include "accessories/amplifiers/board_layout.h"
#include "accessories/amplifiers/id_memory.h"

namespace qmb {

// A word that cannot be read is 0, and so are all words of a route other than 1 and 2.
/// `known_class` is what Read_Amp_Board_Class gave.
Amp_Board_ID_Record Read_Amp_Board_ID_Record(int32_t channel, int32_t known_class = Board_Class::Routed);
Amp_Range_Record Read_Amp_Range_Record(int32_t channel, int32_t route);

/// Word 0 of the board ID memory. Read_Amp_Board_Class also looks for a high-voltage interface.
Board_Word Read_Stored_Board_Class(int32_t channel);
Board_Word Read_Amp_Board_Type(int32_t channel);
/// The same after asking a high-voltage interface afresh.
Board_Word Refresh_Amp_Board_Type(int32_t channel);
Board_Word Read_Amp_Board_Maximum(int32_t channel);

Board_Word Read_Amp_Range_Record_Kind(int32_t channel, int32_t route);
Board_Word Read_Amp_Range_Limit(int32_t channel, int32_t route);
Board_Word Read_Amp_Range_Gain(int32_t channel, int32_t route);

/// Where the external 200 V amplifier keeps the range record of a gain.
uint16_t Range_Record_Address(int32_t external_gain);

} // namespace qmb
