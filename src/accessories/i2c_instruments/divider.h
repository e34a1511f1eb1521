// What the frequency counters of the LCR meter and the signal generator share.
#pragma once

#include <cstdint>

namespace qmb {

/// The control byte of the divider in front of a counter.
namespace Divider {

inline constexpr uint8_t Exponent = 0x07;
inline constexpr uint8_t Bypass = 0x08;
inline constexpr uint8_t Setting = Bypass | Exponent;
inline constexpr uint8_t Enabled = 0x30;

inline constexpr uint8_t Max_Exponent = 7;
inline constexpr uint8_t Initial = Enabled | Bypass;

constexpr bool Is_Bypassed(uint32_t control)
{
    return (control & Bypass) != 0;
}

constexpr int Ratio(uint32_t control)
{
    return Is_Bypassed(control) ? 1 : 2 << (control & Exponent);
}

} // namespace Divider

/// 0 when no clock was counted.
constexpr double Counted_Frequency(double cycles, uint32_t clocks, double clock_rate)
{
    return clocks == 0 ? 0.0 : cycles * clock_rate / clocks;
}

} // namespace qmb
