#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vibrometer::IO {

/// The host passes these as plain numbers, so any other value can occur too.
enum class ChannelType : int32_t {
    Received = 1, ///< 0 in the frames that stand for a lost packet, 1 in all others.
    Velocity = 2,
    NineBit = 3,
    OneBit = 4,
    Displacement = 6,
    Acceleration = 7,
};

/// Signal channels carry a decoder's output, and an overrange flag with each sample.
constexpr bool IsSignalChannel(ChannelType type)
{
    return type == ChannelType::Velocity || type == ChannelType::Displacement || type == ChannelType::Acceleration;
}

struct Channel {
    ChannelType type;
    int32_t number; ///< Counts the channels of one type from 0.

    bool operator==(const Channel&) const = default;
};

/// For lists of channels, of their types and of their numbers.
template <typename T>
bool Contains(const std::vector<T>& list, const T& wanted)
{
    return std::ranges::find(list, wanted) != list.end();
}

} // namespace Vibrometer::IO
