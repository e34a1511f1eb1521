// What a simulated vibrometer measures: every sample of every channel follows from its number in the stream.
#pragma once

#include <cstdint>

namespace sim::vibrometer {

enum Channel_Type : int32_t { Received = 1, Velocity, Nine_Bit, One_Bit, Displacement = 6, Acceleration };

// The counters take odd steps, large enough for a short run to reach both signs.

constexpr int16_t Signal_16(uint64_t sample)
{
    return static_cast<int16_t>(sample * 259);
}

/// 24 bits, in the top of the word.
constexpr int32_t Signal_24(Channel_Type type, uint64_t sample)
{
    return static_cast<int32_t>((sample * 70'001 + type) << 8);
}

constexpr int16_t Nine_Bit_Value(uint64_t sample)
{
    return static_cast<int16_t>(sample * 5 % 512);
}

constexpr bool One_Bit_Value(uint64_t sample)
{
    return sample % 3 == 1;
}

/// Of one decoder, whatever the others do.
constexpr bool Is_Overranged(Channel_Type type, uint64_t sample)
{
    return sample % 11 == static_cast<uint64_t>(type);
}

} // namespace sim::vibrometer
