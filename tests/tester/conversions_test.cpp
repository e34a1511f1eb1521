/*
 * Pins the conversions at their edges: sign, narrow converters and a zero full scale.
 */
#include "common/conversions.h"

#include <gtest/gtest.h>

namespace qmb::test {
namespace {

TEST(Conversions, CodesAreTruncatedTowardZeroAndTheNarrowestConverterHasTwo)
{
    EXPECT_EQ(Convert_Fraction_To_DAC_Counts(1.0, 16), 65535);
    EXPECT_EQ(Convert_Fraction_To_DAC_Counts(1.0, 0), 1);
    // Half of -32767 is -16383.5, which rounding down would make -16384.
    EXPECT_EQ(Convert_Volts_To_DAC_Counts(-5.0, 10.0, 16), -16383);
    EXPECT_EQ(Convert_Volts_To_DAC_Counts(10.0, 10.0, 1), 1);
    EXPECT_EQ(Convert_Counts_To_Volts(16384, 10.0, 16), 5.0);
}

TEST(Conversions, AFullScaleOfZeroGivesADefinedCode)
{
    // This quotient is minus infinity; 0 over 0 below is not a number.
    EXPECT_EQ(Convert_Volts_To_DAC_Counts(-1.0, 0.0, 16), INT32_MIN);
    EXPECT_EQ(Convert_Volts_To_DAC_Counts(0.0, 0.0, 16), 0);
}

} // namespace
} // namespace qmb::test
