// The tasks count time in 10 ns; the models' limits and the requests' long delays count in larger units.
#pragma once

#include <cstdint>

namespace qmb {

inline constexpr int64_t Ticks_Per_us = 100;
inline constexpr int64_t Ticks_Per_ms = 100'000;
inline constexpr double Seconds_Per_Tick = 1e-8;

/// A request's delay in 10 ns, where its switch for the long unit may have made it milliseconds.
constexpr int64_t Delay_Ticks(int32_t delay, int32_t long_unit)
{
    return long_unit != 0 ? delay * Ticks_Per_ms : delay;
}

/// A delay in milliseconds in the 10 us that the lower limits of such delays count.
constexpr int64_t In_Tens_Of_us(int32_t milliseconds)
{
    return int64_t{milliseconds} * 100;
}

/// Whether a wait in 10 ns is beyond a model's longest, in whole milliseconds. A negative wait is beyond it while its
/// whole milliseconds lie below the longest; a wait of 0 never is.
constexpr bool Beyond_Longest(int64_t wait, int32_t longest_ms)
{
    const int64_t whole_ms = wait / Ticks_Per_ms;
    return wait > 0 ? whole_ms > longest_ms : wait < 0 && whole_ms < longest_ms;
}

} // namespace qmb
