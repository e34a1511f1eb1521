/*
 * Checks the number of points that Set_Points returns for a drive, from its amplitude, period,
 * profile and maximum, or from a point file. In the computed cases the maximum, the clock tick and
 * the DAC step each limit the count of intervals, and the smallest limit wins. The result is one
 * more than the intervals, so 1 means that there are none.
 */
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/outputs/output_fixture.h"

namespace qmb::test {
namespace {

using Set_Points_Test = Output_Test;

// Family 101 has a tick of 0.5 us, a fine one of 0.1 us, 305 uV a code and at most 32020 points.
TEST_F(Set_Points_Test, Gives_As_Many_Points_As_The_Clock_And_The_DAC_Resolve)
{
    // Intervals are rounded down to a multiple of 2 for profile 2 and of 4 for profile 0: a
    // maximum of 1003 leaves 1002 or 1000, hence 1003 or 1001 points. At 31.5 us, 1000 ms hold
    // 31746 intervals, cut to 31744. For -0.01 V, 32 whole codes up and down make 64.
    const struct {
        const char* what;
        double volts, period;
        int32_t profile, maximum;
        bool keep_clock;
        int32_t points;
    } cases[] = {
        {"the host's maximum, in halves", 5, 1002, 2, 1003, false, 1003},
        {"the same in quarters", 5, 1000, 0, 1003, false, 1001},
        {"31231 ns a point become 31500", 5, 1000, 0, INT_MAX, false, 31745},
        {"one point a tick", 5, 0.1, 2, 1000, false, 201},
        {"one point a code", -0.01, 64, 2, 1000, false, 65},
        {"less than a code is no amplitude", 0.0001, 1000, 2, 1000, false, 1001},
        {"the fine clock", 5, 0.05, 2, 1000, false, 501},
        {"the fine clock, declined", 5, 0.05, 2, 1000, true, 101},
        {"the fine clock keeps to the maximum", 5, 0.05, 2, 200, false, 201},
        {"profile 9 ignores the amplitude", 0.01, 1, 9, 3000, false, 2001},
        {"no room for a point", 5, 1, 9, INT_MIN, false, 1},
        {"a negative period", 5, -1, 2, 1000, false, 1},
        {"no period at all", 5, std::nan(""), 2, 1000, false, 1},
        {"an endless period", 5, HUGE_VAL, 2, 1000, false, 1},
    };
    for (const auto& [what, volts, period, profile, maximum, keep_clock, points] : cases) {
        Connect(Model_Of_Family(101));
        EXPECT_EQ(Set_Points(volts, 0, period, profile, maximum, 0, 0, 0, keep_clock, nullptr), points) << what;
    }
}

TEST_F(Set_Points_Test, An_Inverted_Drive_Counts_By_Its_Magnitude)
{
    Connect(Model_Of_Family(50)); // 1.22 mV a code.
    // 10 mV hold 8 whole codes of 1.22 mV, so 16 intervals up and down, and 17 points.
    EXPECT_EQ(Set_Points(0.01, 0, 16, 2, 1000, 0, 0, 0, 0, nullptr), 17);
    EXPECT_THAT(Take(Event::Message_Box), testing::IsEmpty());
}

TEST_F(Set_Points_Test, A_Point_File_Gives_Its_First_Three_Characters)
{
    Load();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("points_" + std::to_string(std::random_device{}()))).string();
    const auto count_in = [](const char* file) { return Set_Points(0, 0, 0, 1, 0, 0, 0, 0, 0, file); };
    for (const auto& [text, count] : {std::pair{"12\n1.5\n", 12}, {"7\n8\n", 7}, {"1234\n", 123}, {"", 0}}) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the count is read.
        std::ofstream(path) << text;
        EXPECT_EQ(count_in(path.c_str()), count);
    }
    std::filesystem::remove(path);
    EXPECT_EQ(count_in(path.c_str()), -1);
    EXPECT_EQ(count_in(nullptr), -1);
}

} // namespace
} // namespace qmb::test
