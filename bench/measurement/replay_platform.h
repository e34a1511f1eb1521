// A platform with one tester, of product 0xFE73, that only replays bytes: whatever time passes is the library's own.
#pragma once

#include <chrono>
#include <cstdint>

namespace bench {

/// What every channel of every record reads.
inline constexpr int32_t Replayed_Counts = 1000;

/// The sum of the library's sleeps, none of which is really slept. The tester is never busy.
inline std::chrono::milliseconds Time_Waited{0};

} // namespace bench
