/*
 * Scales between volts or fractions and converter codes by powers of two; codes bound for a DAC
 * are saturated in Truncate.
 */
#include "common/conversions.h"

#include <algorithm>
#include <cmath>

namespace qmb {
namespace {

double Count_Of_Codes(int bits)
{
    return std::ldexp(1.0, std::max(bits, 1));
}

} // namespace

int32_t Truncate(double value)
{
    // NaN is caught first, as clamp would pass it on to a cast that is undefined for it.
    return std::isnan(value) ? 0 : static_cast<int32_t>(std::clamp<double>(value, INT32_MIN, INT32_MAX));
}

int32_t Convert_Fraction_To_DAC_Counts(double fraction, int bits)
{
    return Truncate((Count_Of_Codes(bits) - 1) * fraction);
}

int32_t Convert_Volts_To_DAC_Counts(double volts, double full_scale, int bits)
{
    // With 16 bits, half of full scale gives 16383.5 and so code 16383.
    return Truncate(volts / full_scale * (Count_Of_Codes(bits - 1) - 1));
}

double Convert_Counts_To_Volts(int32_t counts, double full_scale, int bits)
{
    return counts * full_scale / Count_Of_Codes(bits - 1);
}

} // namespace qmb
