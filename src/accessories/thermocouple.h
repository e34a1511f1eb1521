// The 32-bit word of the thermocouple converter that the multiplexers and the heaters all carry.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace qmb {

/// Stores the word's readings in an instrument's record. The tip is the top 14 bits, in quarter degrees; the cold
/// junction the top 12 bits of the lower half, in sixteenths. The faults are open circuit, ground and supply.
template <typename Record>
constexpr void Decode_Thermocouple(uint32_t word, Record& record)
{
    record.Temperature = Sign_Extend(static_cast<int32_t>(word >> 18), 14) * 0.25;
    record.Reference_Temperature = Sign_Extend(static_cast<int32_t>(word >> 4 & 0xFFF), 12) * 0.0625;
    record.Fault_Bits = word & 7;
}

} // namespace qmb
