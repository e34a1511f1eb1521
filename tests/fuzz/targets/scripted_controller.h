// A vibrometer controller without a socket, so that nothing waits.
#pragma once

#include <deque>
#include <functional>

#include "simulator/vibrometer/value.h"
#include "vibrometer_io/command/controller.h"

namespace qmb::fuzz {

/// What the controller says about its stream.
struct Stream_Settings {
    int16_t format = 4;
    bool selectable_channels = true;
    /// One bit for each of the five channel types.
    uint8_t active_types = 0x12;
    int32_t base_rate = 10'000'000;
    int32_t signal_rate = 40'000'000;
    /// 0 for a continuous stream.
    int32_t block_size = 0;
};

inline constexpr uint32_t Stream_ID = 7;

/// The sound answer to a request.
sim::vibrometer::Value Answer(const sim::vibrometer::Request& request, const Stream_Settings& stream);

/// Gives the packets that come back for a request. When they have been read, the next read times out at once.
using Script = std::function<std::deque<sim::vibrometer::Bytes>(const sim::vibrometer::Request&)>;

Vibrometer::IO::Controller Connect(Script script);

} // namespace qmb::fuzz
