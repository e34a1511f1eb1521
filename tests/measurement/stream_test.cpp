// What the tasks download, against streams and tables worked out by hand.
#include <algorithm>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;

// A word of the 12-bit models: 0x2000 skips its record, 0x1000 opens the integrator, 0x800 is 0 V, 1 is the sync
// output.
class Stream : public Task_Test {
protected:
    /// The streams that were downloaded since the last call, each in one block.
    std::vector<sim::Bytes> Take_Streams()
    {
        std::vector<sim::Bytes> streams;
        for (const Event& event : world.Events_Of(Event::Vendor_Out))
            if (event.setup.request == 0x10)
                streams.push_back(event.data);
        world.log.clear();
        return streams;
    }

    static std::string Part(const sim::Bytes& stream, ptrdiff_t offset, ptrdiff_t length)
    {
        const auto first = offset < 0 ? stream.end() + offset : stream.begin() + offset;
        return sim::Hex({first, first + length});
    }

    /// Runs of equal words, each as {count, word}.
    static Words Repeated(std::initializer_list<std::pair<size_t, uint32_t>> runs)
    {
        Words words;
        for (const auto& [count, word] : runs)
            words.insert(words.end(), count, word);
        return words;
    }

    static Request_Block<Hysteresis_Request> Five_Points(int32_t period)
    {
        auto request = Hysteresis({0, 0, 0, 0, 0}, period);
        std::ranges::copy(std::array{0, 1000, -1000, 2000, 0}, request->Point_Voltages);
        return request;
    }
};

TEST_F(Stream, HysteresisByteForByte)
{
    Connect(Model_Of_Family(120));
    const auto request = Five_Points(100 * Microsecond);
    request->Delay_Period = 10 * Millisecond;
    request->Common.Voltage_Offset = 16;
    request->Common.Header_Tag = 0x15A;
    ASSERT_EQ(Run(request), 0);

    const std::string header = "00 01 00 00 00 00 00 00 00 00 01 00 00 80 00 00 00 00 5A 00 00 00 00 ";
    const std::string segment = " 00 00 00 01 02 10 08 00 7A 03 00 00 90 01 00 00 C9 00 00 00 14 00 00 00 00 00";
    const std::string trailer = " 00 01 00 14 01 00 01";
    EXPECT_THAT(world.Trace_Of(Event::USB | Event::Sleep),
                Has_Run({"OUT 10 0000 0000: " + header + "00 00 16 10 08 00 10 08 00 00 28 00 " +
                             "00 38 00 00 38 00 00 38 00 00 38 00 00 38 00 00 38 00 " +
                             "00 18 00 00 18 00 00 18 00 00 18 00 00 18 00 00 18 00 " +
                             "00 08 00 00 08 00 00 08 00 00 08 00 00 08 00 00 08 00 00 08 00 " +
                             "00 00 00 00 01 00 00 00" + segment + trailer,
                         "OUT 13 0000 0001", "sleep 250", "IN 14 0000 0000 [1]", "IN 11 0000 0000 [121]", "sleep 100",
                         "OUT 10 0000 0000: " + header + "01 00 16 10 08 00 10 08 00 10 28 00 " +
                             "10 38 00 10 38 00 10 38 00 10 38 00 10 38 00 10 38 00 " +
                             "11 18 00 F9 1B 00 29 14 00 E1 1F 00 11 18 00 10 18 00 " +
                             "10 08 00 10 08 00 10 08 00 00 08 00 00 08 00 00 08 00 00 08 00 " +
                             "00 00 00 00 01 00 00 01" + segment + trailer,
                         "OUT 13 0000 0001", "sleep 250", "IN 14 0000 0000 [1]", "IN 11 0000 0000 [121]",
                         "OUT C7 0000 0800", "sleep 40"}));
    EXPECT_EQ(request->Common.Task_Code, 130);
    EXPECT_EQ(request->Common.Sync_Start_Point, 7);
    EXPECT_EQ(request->Common.Sync_Stop_Point, 12);
}

TEST_F(Stream, PipelinedTesterRepeatsSlowEntriesAndCountsFastOnesFromZero)
{
    Connect(Model_Of_Family(50));
    Enable_Sync_Output(0);
    Set_Options({.Raw_Values_Option = 1});

    ASSERT_EQ(Run(Five_Points(100 * Microsecond)), 0);
    const sim::Bytes slow = Take_Streams().back();
    EXPECT_EQ(Part(slow, 24, 2), "00 50");
    // The first point comes seven times, so the others start three entries late.
    EXPECT_EQ(Part(slow, 26 + 3 * 6, 6), "00 A0 00 00 E0 00");
    EXPECT_EQ(Part(slow, -37, 4), "01 00 00 00");

    Choose_Clock(true);
    ASSERT_EQ(Run(Five_Points(Microsecond)), 0);
    EXPECT_THAT(world.Trace_Of(Event::USB | Event::Sleep),
                Has_Run({"sleep 250", "IN 14 0000 0000 [1]", "sleep 250", "IN 14 0000 0000 [1]"}));
    const sim::Bytes fast = Take_Streams().back();
    EXPECT_EQ(Part(fast, -37, 3), "01 01 04");
    EXPECT_EQ(Part(fast, -13, 6), "13 00 FF FF FF FF");
}

TEST_F(Stream, OnlyThePassesWithDriveAreSynchronisedUnlessTheHostAsksForAll)
{
    Connect(Model_Of_Family(45));
    const auto synchronised = [this] {
        sequencer->runs.clear();
        Measure(Task_Kind::Pulse);
        std::vector<bool> flags;
        for (const sim::Run& run : sequencer->runs)
            flags.push_back(run.task.segments[0].synchronised);
        return flags;
    };
    EXPECT_THAT(synchronised(), ElementsAre(false, false, true)); // Compensation, reference, measurement.
    Set_Options({.Synchronise_All_Segments = 1});
    EXPECT_THAT(synchronised(), ElementsAre(true, true, true));
    EXPECT_EQ(sequencer->runs[0].task.segments[0].words[7], 0x9800U);
}

TEST_F(Stream, MirroredTesterGetsItsWordsMirrored)
{
    Connect(Model_Of_Family(45));
    const auto request = Five_Points(10 * Microsecond);
    request->Common.Voltage_Offset = 1;
    ASSERT_EQ(Run(request), 0);
    EXPECT_EQ(Part(Take_Streams().back(), 26, 9), "80 10 00 80 10 00 80 14 00");
}

TEST_F(Stream, TicksOfALongSweepDoNotWrap)
{
    Connect(Model_Of_Family(101), sim::Sample::Capacitor(100 * pF));
    const auto request = Hysteresis(Triangle(1, 1000), 25 * Millisecond);
    ASSERT_EQ(Run(request), 0);
    EXPECT_EQ(Part(Take_Streams().back(), -17, 4), "1D B8 26 00"); // 1015 x 2500 + 1
    EXPECT_EQ(static_cast<uint32_t>(request.Results().back().Time), 999U * 2'500'000U);
}

TEST_F(Stream, HysteresisWindowsAndPreset)
{
    Connect(Model_Of_Family(120));
    const auto windowed = [] {
        auto request = Five_Points(100 * Microsecond);
        request->Common.Integrator_Open_Point = 2;
        request->Common.Sync_Start_Point = 1;
        request->Common.Sync_Stop_Point = 3;
        request->Delay_Enabled = request->Delay_Long_Unit = 1;
        request->Delay_Period = 30;
        return request;
    };
    ASSERT_EQ(Run(windowed()), 0);
    const Words sweep =
        Repeated({{7, 0x2800}, {1, 0x800}, {1, 0xBE9}, {1, 0x1419}, {1, 0x1FD0}, {2, 0x1800}, {7, 0x800}});
    EXPECT_EQ(Last_Words(0), Words(sweep.begin(), sweep.end() - 4));
    EXPECT_EQ(Last_Words(1), sweep);
    const std::vector<sim::Segment> segments = sequencer->runs.back().task.segments;
    EXPECT_FALSE(segments[0].measured);
    EXPECT_NEAR(segments[1].delay_seconds, 30e-3 - 11 * 100e-6, 1e-9);

    Enable_Sync_Output(0);
    Set_Options({.No_Excitation = 1});
    ASSERT_EQ(Run(windowed()), 0);
    EXPECT_EQ(Last_Words(1), Repeated({{7, 0x2800}, {13, 0x800}}));
}

TEST_F(Stream, MultipassSamplesEveryNthPointEvenWithMoreThanAHundredPasses)
{
    Connect(Model_Of_Family(120));
    Set_Options({.Raw_Values_Option = 1});
    Enable_Sync_Output(0);
    const auto two_passes = Five_Points(25 * Microsecond);
    two_passes->Common.Voltage_Scale /= 5;
    ASSERT_EQ(Run_Multipass(two_passes), 0);
    ASSERT_EQ(sequencer->runs.size(), 2U);
    EXPECT_EQ(Last_Words(),
              Repeated({{1, 0x2800}, {7, 0x3800}, {1, 0x18C8}, {1, 0x3738}, {1, 0x1990}, {1, 0x3800}, {8, 0x2800}}));

    const std::vector<double> volts = Triangle(1, 121);
    const auto request = Hysteresis(volts, 48); // 105 passes
    ASSERT_EQ(Run_Multipass(request), 0);
    for (size_t k = 0; k < volts.size(); ++k)
        EXPECT_NEAR(Volts(request.Results()[k]), volts[k], 0.01) << k;
}

TEST_F(Stream, PulseBlocks)
{
    Connect(Model_Of_Family(120));
    What_Is_Tester_USD()->Min_Pulse_Count = 2; // A ramp of two words.
    const auto request = Pulses({0, 0}, 150 * Microsecond);
    request->Pulses[0] = {1000, 200, -600, 10 * Millisecond, 150 * Microsecond, 1, 0};
    request->Pulses[1] = {-400, 0, 100, 20, 100 * Microsecond, 0, 1};
    request->Common.Voltage_Scale = 1;
    ASSERT_EQ(Run(request), 0);

    EXPECT_EQ(Last_Words(0), Repeated({{1, 0x28C8},
                                       {6, 0x38C8},
                                       {1, 0x3A59},
                                       {1, 0x3BE9},
                                       {1, 0x1BE9},
                                       {1, 0x38C9},
                                       {1, 0x35A9},
                                       {1, 0x15A9},
                                       {1, 0x35A8},
                                       {2, 0x25A8}}));
    EXPECT_EQ(
        Last_Words(1),
        Repeated(
            {{1, 0x2800}, {6, 0x3800}, {1, 0x3739}, {1, 0x1671}, {1, 0x376B}, {1, 0x1865}, {1, 0x3864}, {2, 0x2800}}));
    const std::vector<sim::Segment>& segments = sequencer->runs.back().task.segments;
    EXPECT_EQ(segments[0].lead_word, 0x8C8U);
    EXPECT_NEAR(segments[0].delay_seconds, 10e-3 - 7 * 50e-6, 1e-9);
    EXPECT_NEAR(segments[1].delay_seconds, 20e-3 - 10 * 50e-6, 1e-9);
    EXPECT_EQ(request->Common.Voltage_Scale, 4095);
    EXPECT_EQ(request->Common.Task_Code, 153);
}

TEST_F(Stream, PulseWidthsAreDividedIntoWords)
{
    Connect(Model_Of_Family(101));
    Set_Options({.Raw_Values_Option = 1});
    // A step of 50, and fewer than 500 words.
    const struct {
        int32_t width, word_period;
        size_t words;
    } rows[] = {{1210, 50, 24}, {30000, 100, 300}, {25150, 100, 251}, {25160, 50, 500}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        ASSERT_EQ(Run(Pulses({1}, row.width)), 0);
        EXPECT_EQ(Last_Words().size(), 10 + 2 * row.words);
        EXPECT_NEAR(sequencer->runs.back().task.segments[0].seconds_per_word, row.word_period * 1e-8, 1e-12);
    }
}

TEST_F(Stream, LeakageSoaksAtItsVoltage)
{
    Connect(Model_Of_Family(120));
    const auto request = Leakage(0, 3, 100 * Microsecond);
    request->Leakage_Voltage = 1000;
    request->Soak_Long_Unit = 1;
    request->Soak_Period = 2; // Long enough for the ramp only when it is taken as milliseconds.
    ASSERT_EQ(Run(request), 0);

    EXPECT_EQ(Last_Words(), Repeated({{7, 0x3BE8}, {3, 0x1BE9}, {1, 0x1BE8}, {6, 0xBE8}}));
    const sim::Segment& soaked = sequencer->runs.back().task.segments[0];
    EXPECT_EQ(soaked.lead_word, 0xBE8U);
    EXPECT_NEAR(soaked.delay_seconds, 2e-3 - 7 * 100e-6, 1e-9);

    const sim::Segment& reference = sequencer->runs.end()[-2].task.segments[0];
    EXPECT_EQ(reference.words, Repeated({{1, 0x2800}, {6, 0x3800}, {4, 0x1800}, {6, 0x800}}));
    EXPECT_FALSE(reference.lead_word);
}

TEST_F(Stream, CVMovesToTheBiasAndTickles)
{
    Connect(Model_Of_Family(120));
    const auto request = CV({0}, 1, 100 * Microsecond);
    request->Bias_Steps[0] = {.Bias_Start_Level = -256, .Bias_Level = 256};
    request->Tickle_Voltage = 16;
    request->CV_Points_Per_Step = 1;
    ASSERT_EQ(Run(request), 0);

    // Two words a tickle and two of rest between the tickles.
    EXPECT_EQ(Last_Words(), Repeated({{2, 0x2900},
                                      {2, 0x2910},
                                      {1, 0x2900},
                                      {1, 0x900},
                                      {1, 0x2900},
                                      {3, 0x2910},
                                      {2, 0x3910},
                                      {1, 0x1910},
                                      {8, 0x2900},
                                      {1, 0x3900},
                                      {1, 0x3911},
                                      {1, 0x1911},
                                      {2, 0x3901},
                                      {2, 0x2900},
                                      {3, 0x900}}));
    const std::vector<sim::Segment>& move = sequencer->runs.end()[-2].task.segments;
    ASSERT_EQ(move.size(), 2U);
    EXPECT_EQ(move[0].words, Words(10, 0x700));
    EXPECT_EQ(move[1].words, Words(10, 0x900));
    EXPECT_THAT((std::array{*move[0].lead_word, *move[1].lead_word}), ElementsAre(0x700, 0x900));
    EXPECT_NEAR(move[0].delay_seconds, 1e-3, 1e-9);
    EXPECT_NEAR(move[1].delay_seconds, 2e-3, 1e-9);
}

} // namespace
} // namespace qmb::test
