// Volts, fractions of full scale and converter codes.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qmb {

/// The nearest value that a 32-bit word holds. Inline, since the read-back takes it five times for every point.
constexpr int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
/// Truncates toward zero, saturating at the ends of the word. NaN gives 0.
int32_t Truncate(double value);

int32_t Convert_Fraction_To_DAC_Counts(double fraction, int bits);
int32_t Convert_Volts_To_DAC_Counts(double volts, double full_scale, int bits);
/// Not the exact inverse of the above: full scale is 2^(bits - 1) counts here, and one count less there.
double Convert_Counts_To_Volts(int32_t counts, double full_scale, int bits);

} // namespace qmb
