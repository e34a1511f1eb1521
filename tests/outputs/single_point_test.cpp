/*
 * Tests the single-point read, which puts out a bias, searches for the amplification level at
 * which the reading fits, and averages readings there. A reading that is too large moves the level
 * up and one that is too small moves it down, within 0 to 7. Read keeps the returned request block
 * in outcome and the result in point, while Script_Readings replaces the simulated readings. A
 * script or an injected failure has to be in place before the read that it acts on.
 */
#include <algorithm>
#include <utility>

#include "tests/outputs/output_fixture.h"

namespace qmb::test {
namespace {

class Single_Point_Test : public Output_Test {
protected:
    /// The export's result. The bias is 2 V.
    bool Read(int32_t level)
    {
        const auto request = Bias(2);
        request->Common.Amplification_Level = level;
        const bool stopped = Read_One_Point(request.get(), &point);
        // The request ends with this function, so the error code and the final level are copied
        // out for the checks.
        outcome = request->Common;
        return stopped;
    }

    /// Makes the tester's readings these counts, one after the other; the last one stays.
    void Script_Readings(std::vector<int32_t> counts)
    {
        // The position is kept in the lambda, so a new script starts at its first count. The list
        // must not be empty, because counts.size() - 1 would wrap.
        world.tamper = [counts, next = size_t{0}](const Event& event, sim::Bytes& reply) mutable {
            if (event.setup.request != 0x11)
                return;
            // Offset binary, low byte first: 20000 + 131072 is 0x24E20, sent as 20 4E 02. The rest
            // of the reply stays as it was.
            const auto code = static_cast<uint32_t>(counts[std::min(next++, counts.size() - 1)] + 0x20000);
            for (size_t k = 0; k < 3; ++k)
                reply.at(k) = static_cast<uint8_t>(code >> (8 * k));
        };
    }

    Result_Record point{};
    Tester_Request_Block outcome{};
};

TEST_F(Single_Point_Test, Finds_The_Level_From_Either_Side_And_Reads_A_Resistors_Current)
{
    for (const int family : {100, 101, 102, 103}) {
        // Both -5 and 9 lie outside the levels, and the search must still end at level 2.
        for (const int32_t level : {-5, 0, 9}) {
            SCOPED_TRACE(testing::Message() << family << " from level " << level);
            Connect(Model_Of_Family(family), sim::Sample::Resistor(2e5));
            EXPECT_FALSE(Read(level));
            EXPECT_EQ(outcome.Error_Code, 0);
            EXPECT_EQ(outcome.Task_Code, 142);
            EXPECT_EQ(outcome.Amplification_Level, 2); // 10 uA x 5 kilohms x 100 = 5 V.
            // Charge holds mean counts here, so the scale of the last run turns it into amperes.
            EXPECT_NEAR(point.Charge * sequencer->runs.back().amperes_per_count, 10e-6, 10e-9);
            EXPECT_NEAR(Volts(point), 2, 0.001);
            EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(2));
        }
    }
}

TEST_F(Single_Point_Test, Waits_For_The_Sample_And_Starts_The_Output_Again_Only_When_It_Must)
{
    Connect(Model_Of_Family(102));
    Script_Readings({20000});
    Read(4);
    const Trace trace = Take(Event::USB | Event::Sleep);
    EXPECT_THAT(trace, Has_Run({"OUT 13 0000 0001", "sleep 20", "sleep 1000", "sleep 40", "OUT C7 0000 995E",
                                "IN 29 0000 0000 [1]", "IN 11 FFF2 0000 [60]", "sleep 40"}));
    // Ten transfers are the ten readings of one mean, all taken within a single run of the output.
    EXPECT_EQ(std::ranges::count(trace, "IN 11 FFF2 0000 [60]"), 10);
    EXPECT_EQ(sequencer->runs.size(), 1U);

    // Only the starting level differs from the read before, and two runs are added.
    Read(5);
    EXPECT_EQ(sequencer->runs.size(), 3U);

    const auto request = Bias(2);
    request->Common.Amplification_Level = 5;
    request->Single_Point_Restart = 1;
    Read_One_Point(request.get(), &point);
    EXPECT_EQ(sequencer->runs.size(), 5U);
    // The export clears the flag, so a request block that is used again does not ask for another
    // restart.
    EXPECT_EQ(request->Single_Point_Restart, 0);
}

TEST_F(Single_Point_Test, Judges_Each_Reading_And_Reports_When_None_Was_Accepted)
{
    // Means are cut toward zero: -20009 and nine times -20000 give -20000.9, reported as -20000. A
    // reading over range ends a series but keeps the ones before it: 90001 / 3 gives 30000. At
    // level 7 there is nowhere left to climb, so a first reading over range is error 15. In "never
    // settles", eight readings swing between levels 3 and 4 and end in error 3; in the last row
    // the eighth is accepted, and the 1 after it stays out of the mean.
    const struct {
        const char* what;
        int32_t first_level;
        std::vector<int32_t> readings;
        int32_t error, level, mean;
    } cases[] = {
        {"the largest that fits", 3, {-124518}, 0, 3, -124518},
        {"one count more", 3, {124519, 20000}, 0, 4, 20000},
        {"the smallest that stays", 3, {12320}, 0, 3, 12320},
        {"one count less", 3, {-12319}, 0, 0, -12319},
        {"the mean of ten", 3, {-20009, -20000}, 0, 3, -20000},
        {"over range on the fourth", 7, {20000, 30000, 40001, 125000}, 0, 7, 30000},
        {"over range at once", 6, {125000}, 15, 7, 0},
        {"never settles", 3, {125000, 1, 125000, 1, 125000, 1, 125000, 1}, 3, 3, 0},
        {"one reading in the last series", 3, {125000, 1, 125000, 1, 125000, 1, 125000, 20000, 1}, 0, 4, 20000},
    };
    for (const auto& [what, first_level, readings, error, level, mean] : cases) {
        SCOPED_TRACE(what);
        Connect(Model_Of_Family(102));
        Script_Readings(readings);
        EXPECT_FALSE(Read(first_level));
        EXPECT_EQ(outcome.Error_Code, error);
        EXPECT_EQ(outcome.Amplification_Level, level);
        EXPECT_EQ(point.Charge, mean);
        // An accepted point leaves the bias on, and an error takes it off.
        EXPECT_EQ(sequencer->Running(), error == 0);
    }
}

TEST_F(Single_Point_Test, An_Overvoltage_Flag_Counts_As_Over_Range_Even_After_A_Leakage_In_The_LCR_Meters_Mode)
{
    Connect(Model_Of_Family(102));
    for (const bool after_lcr_leakage : {false, true}) {
        SCOPED_TRACE(after_lcr_leakage);
        if (after_lcr_leakage) {
            const auto leakage = New_Request<Leakage_Request>();
            leakage->Common.Use_LCR_Meter = 1;
            External_Tester_IO_Control(Tester_IOCTL_Leakage, leakage.get());
        }
        Script_Readings({20000});
        // Set after the leakage, so that its transfers are not counted. The first flag moves level
        // 6 to 7; the one on the fourth read ends in error -2 with the bias off.
        tester->on_in[0x29] = [reads = 0](auto, auto) mutable { return sim::Bytes{++reads == 1 || reads == 4}; };
        EXPECT_FALSE(Read(6));
        EXPECT_EQ(outcome.Amplification_Level, 7);
        EXPECT_EQ(outcome.Error_Code, -2);
        Expect_At_Rest();
    }
}

// A reading that fails is tried again at the next level, as one over range is. Only at the last level does it end
// the read.
TEST_F(Single_Point_Test, A_Failed_Reading_Climbs_To_The_Last_Level_And_A_Failure_Takes_The_Bias_Off)
{
    // The second column is how many matching transfers succeed before the failures begin. With "IN
    // 11" and 9, the tenth reading fails, and nine good ones do not save the series.
    const struct {
        const char* transfer;
        int spared;
        int32_t error, level;
    } cases[] = {{"OUT 13", 0, 7, 2},
                 {"OUT 13", 1, 7, 2},
                 {"OUT C7 0000 99", 2, 10, 7},
                 {"IN 29", 2, 10, 7},
                 {"IN 11", 9, 10, 7}};
    for (const auto& [transfer, spared, error, level] : cases) {
        SCOPED_TRACE(transfer);
        Connect(Model_Of_Family(102), sim::Sample::Resistor(2e5));
        world.Fail(transfer, spared);
        // The export returns true only for error 7, where the output itself could not be started;
        // error 10 comes back as false.
        EXPECT_EQ(Read(2), error == 7);
        EXPECT_EQ(outcome.Error_Code, error);
        EXPECT_EQ(outcome.Amplification_Level, level);
        Expect_At_Rest();
    }

    Connect(Model_Of_Family(102), sim::Sample::Resistor(2e5));
    world.fails = [failed = false](const Event& event) mutable {
        // The exchange is reached only for an "IN 11" transfer, so exactly the first of them fails
        // and later ones pass.
        return event.Text().starts_with("IN 11") && !std::exchange(failed, true);
    };
    EXPECT_FALSE(Read(2));
    EXPECT_EQ(outcome.Error_Code, 0);
    EXPECT_EQ(outcome.Amplification_Level, 2); // Up to 3 after the failure, and back for a current too small there.
    EXPECT_NEAR(point.Charge * sequencer->runs.back().amperes_per_count, 10e-6, 10e-9);
    EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(2));
}

TEST_F(Single_Point_Test, A_Refusal_Is_Reported_And_Nothing_Is_Read)
{
    Connect(Model_Of_Family(102));
    auto request = Bias(11);
    EXPECT_TRUE(Read_One_Point(request.get(), &point));
    EXPECT_EQ(request->Common.Error_Code, 6);
    // The 11 V bias is refused before any USB transfer. For amplifier mode 2 below, the check
    // rules out only the flag read that goes with a reading.
    EXPECT_THAT(Take(Event::USB), testing::IsEmpty());

    request = Bias(2);
    request->Common.Amplifier_Mode = 2;
    EXPECT_TRUE(Read_One_Point(request.get(), &point));
    EXPECT_EQ(request->Common.Error_Code, 31);
    EXPECT_THAT(Take(Event::USB), testing::Not(testing::Contains("IN 29 0000 0000 [1]")));
}

} // namespace
} // namespace qmb::test
