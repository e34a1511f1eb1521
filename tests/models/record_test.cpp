// The model records as the host reads them: by word.
#include <algorithm>
#include <bit>
#include <span>

#include "common/run_state.h"
#include "tester/models.h"
#include "tests/models/model_test.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Words = std::array<int32_t, 365>;

// std::bit_cast compiles only when both types have the same size, so the record has to be exactly
// 365 words, 1460 bytes; a field added to it stops the build here until Words is changed too. The
// result is a copy, which lets a test keep one tester's words while it selects another.
Words Record_Words()
{
    return std::bit_cast<Words>(*What_Is_Tester_USD());
}

// Values come back in the order of the indexes, not of the record, so an index list and the
// expected list beside it have to be edited together. Indexes aren't checked against the 365
// words.
std::vector<int32_t> Pick(const Words& words, std::initializer_list<size_t> indexes)
{
    std::vector<int32_t> values;
    for (const size_t index : indexes)
        values.push_back(words[index]);
    return values;
}

struct Row {
    Model model;
    // 0xFE6C, 0xFE6E and 0xFE73 have a row for either mode, since their levels, gains and sense
    // elements depend on it.
    bool fast;
    // Expected Tester_I2C_Bus_Present. It isn't among the words: the rows of 0xFE6A for versions 1
    // and 0 hold the same words and differ only here.
    bool bus;
    /// Family, EEPROM layout, full scale, bits, DAC full scale, longest task, Cref, levels, first gain and element.
    std::vector<int32_t> words;
};

// clang-format off
const Row Models[] = {
    {{0xFE01, 1}, false, true,  {120, 0,   9870, 12,   9870,  1100000,       0, 1,  1,  -11015453, 1100000}},
    {{0xFE02, 1}, false, true,  {110, 0,  20000, 12,  20000,  1100000,       0, 2,  2,  -11015453, 1100000}},
    {{0xFE03, 1}, false, true,  {133, 0,      1, 12,      1,  1100000,       0, 1,  1,  -11015453, 1100000}},
    {{0xFE64, 3}, false, true,  { 90, 1,  10001, 12,  10500, 11000000, 1000000, 3,  5,   -1000000,  100000}},
    {{0xFE65, 6}, false, true,  { 80, 0,  10000, 12,  10000, 11000000,       0, 3,  5,   -1000000,  100000}},
    {{0xFE66, 1}, false, false, { 70, 0,  20000, 12,  20000,  1500000,       0, 4,  4,  -50000000, 4700000}},
    {{0xFE67, 1}, false, true,  { 50, 0, -10000, 14, -10000,   110000,       0, 1,  1,   -1000000,   50000}},
    {{0xFE67, 2}, false, true,  { 50, 0, -10000, 14, -10000,   110000,       0, 1,  1,   -1000000,   50000}},
    {{0xFE68, 3}, false, true,  { 60, 0, -10000, 14, -10000,   110000,       0, 1,  1,   -1000000,   50000}},
    {{0xFE69, 3}, false, true,  { 51, 0, 100000, 14, 100000,   110000,       0, 1,  1,   -1000000,  100000}},
    {{0xFE6A, 1}, false, true,  { 45, 0,  10000, 12,  10000, 11000000, 1000000, 5,  7,   -1000000,  100000}},
    {{0xFE6A, 0}, false, false, { 45, 0,  10000, 12,  10000, 11000000, 1000000, 5,  7,   -1000000,  100000}},
    {{0xFE6B, 1}, false, true,  { 46, 0,  10000, 12,  10000, 11000000,       0, 2,  2,   -1000000,   10000}},
    {{0xFE6B, 0}, false, false, { 46, 0,  10000, 12,  10000, 11000000,       0, 2,  2,   -1000000,   10000}},
    {{0xFE6D, 7}, false, true,  { 48, 1,  10001, 16,  10091, 61000000, 1000000, 5,  7,  -10000000,   50000}},
    {{0xFE6C, 0}, true,  true,  {100, 0,  10000, 16,  10000, 31000000, 1000000, 4,  6,   -1000000,   50000}},
    {{0xFE6C, 0}, false, true,  {100, 0,  10000, 16,  10000, 31000000, 1000000, 8, 10, -100000000,   50000}},
    {{0xFE6C, 7}, true,  true,  {101, 1,  10001, 16,  10091, 31000000, 1000000, 3,  5,   -1000000,   50000}},
    {{0xFE6C, 7}, false, true,  {101, 1,  10001, 16,  10091, 31000000, 1000000, 8, 10,  -10000000,   10000}},
    {{0xFE6E, 7}, true,  true,  {102, 1,  10001, 16,  10091, 31000000, 1000000, 3,  5,   -1000000,   50000}},
    {{0xFE6E, 7}, false, true,  {102, 1,  10001, 16,  10091, 31000000, 1000000, 8, 10,  -10000000,   10000}},
    {{0xFE73, 7}, true,  true,  {103, 1,  10001, 16,  10091, 31000000, 1000000, 3,  5,   -1000000,   50000}},
    {{0xFE73, 7}, false, true,  {103, 1,  10001, 16,  10091, 31000000, 1000000, 8, 10,  -10000000,   10000}},
};
// clang-format on

class Record_Test : public Model_Test {
protected:
    // The mode is set after the model is selected, yet the rows of the two modes differ, so the
    // record has to follow the flag as it stands at the time of reading. The flag is written with
    // false as well, so that a fast reading doesn't carry over into the next one.
    Words Words_Of(Model model, bool fast = false)
    {
        Use(model);
        Fast_Waveform_Mode = fast;
        return Record_Words();
    }
};

TEST_F(Record_Test, EveryModelIsListedAndSelectedWithItsRecord)
{
    for (const Row& row : Models) {
        SCOPED_TRACE(testing::PrintToString(row.model) + (row.fast ? " fast" : ""));
        const Words words = Words_Of(row.model, row.fast);
        // The indexes stand in the order of Row::words, which isn't ascending: 249 and 186 come
        // last, as the first gain and the first element. For 0xFE6C version 7 they give -1000000
        // and 50000 in fast mode, -10000000 and 10000 otherwise.
        EXPECT_EQ(Pick(words, {0, 2, 3, 4, 5, 181, 199, 262, 264, 249, 186}), row.words);
        EXPECT_EQ(words[1], row.model.version);
        EXPECT_EQ(Tester_Family, row.words[0]);
        EXPECT_EQ(Tester_Version_Byte, row.model.version);
        EXPECT_EQ(Tester_I2C_Bus_Present, row.bus);
    }
}

// The drive words hang together by the width of the DAC: 2048 is the top bit of the 12-bit mask
// 4095, 8192 that of 16383 and 32768 that of 65535. The control bits lie above the mask, so 458752
// (0x70000) stands for bits 16 to 18 over a 16-bit code.
TEST_F(Record_Test, TableWordsAndTimebasesFollowTheDriveAndTheSequencer)
{
    // DAC XOR, DAC mask, control bits, sync bit, fast-mode threshold, the two timebase units, the sequencer's tick.
    const std::pair<std::vector<Model>, std::vector<int32_t>> groups[] = {
        {{F120, F110, F133, F80, F70}, {2048, 4095, 61440, 1, 3899, 0, 25, 1000}},
        {{F90}, {2048, 4095, 28672, 1, 3899, 0, 25, 1000}},
        {{{0xFE67, 1}, F50, F60, F51}, {8192, 16383, 49152, 1, 10000, 1, 25, 1000}},
        {{F45, {0xFE6A, 0}, F46, {0xFE6B, 0}}, {2048, 4095, 61440, 32768, 65535, 100, 25, 2000}},
        {{F48, F100, F101, F102, F103}, {32768, 65535, 458752, 262144, 60000, 25, 0, 1000}},
    };
    for (const auto& [models, words] : groups) {
        for (const Model model : models) {
            // Both modes have to give the same eight words: a fast record may not bring its own
            // drive or timebase.
            for (const bool fast : {false, true})
                EXPECT_EQ(Pick(Words_Of(model, fast), {10, 12, 13, 114, 239, 282, 283, 343}), words)
                    << testing::PrintToString(model) << (fast ? " fast" : "");
        }
    }
}

// Versions 1 and 2 of 0xFE67 have identical rows in the model table. Word 197 tells them apart, 0
// and then 1, while the other four words serve as a control.
TEST_F(Record_Test, OnlyLaterFamily50BoardsStoreSenseOffsets)
{
    EXPECT_THAT(Pick(Words_Of({0xFE67, 1}), {74, 152, 197, 304, 305}), ElementsAre(1, 1, 0, 1, 4));
    EXPECT_THAT(Pick(Words_Of({0xFE67, 2}), {74, 152, 197, 304, 305}), ElementsAre(1, 1, 1, 1, 4));
}

// The unlisted product still reports its own version, 7, but gets none of what version 7 brings to
// a listed family 101: layout and full scale stay at 0 and 10000 instead of 1 and 10001.
TEST_F(Record_Test, WithoutAKnownTesterTheRecordsAreThoseOfAnUncorrectedFamily101)
{
    Load();
    EXPECT_THAT(Pick(Record_Words(), {0, 3, 262}), ElementsAre(101, 10000, 8));

    Start_Afresh();
    Plug_Tester(0x1234, 7);
    Load();
    // Fast mode has no effect on the fallback: word 262 stays at 8 levels, where a listed family
    // 101 at version 7 drops to 3.
    Fast_Waveform_Mode = true;
    EXPECT_THAT(Pick(Record_Words(), {0, 1, 2, 3, 262}), ElementsAre(101, 7, 0, 10000, 8));
    EXPECT_EQ(Get_Tester_Timing_Record().Bandwidth_Hz, 2500000);
}

TEST_F(Record_Test, VersionsCorrectTheBoard)
{
    // The cases sit on either side of a change. For 0xFE65, version 6 raises words 149, 150, 154
    // and 155, and version 7 then changes the layout and the DAC full scale. Words 15 and 17
    // repeat 3 and 5 and have to be corrected with them. For 0xFE6C version 3 the mode counts too:
    // word 154 is 455 in fast mode and 5000 otherwise.
    const struct {
        Model model;
        bool fast;
        std::vector<int32_t> words;
    } cases[] = {
        {{0xFE65, 5}, false, {0, 10000, 10000, 10000, 10000, 455, 50000000, 455, 500000}},
        {{0xFE65, 6}, false, {0, 10000, 10000, 10000, 10000, 5000, 500000000, 5000, 5000000}},
        {{0xFE65, 7}, false, {1, 10000, 10000, 10091, 10091, 5000, 500000000, 5000, 5000000}},
        {{0xFE6C, 3}, true, {0, 9999, 9999, 10000, 10000, 455, 50000000, 455, 500000}},
        {{0xFE6C, 3}, false, {0, 9999, 9999, 10000, 10000, 455, 50000000, 5000, 5000000}},
        {{0xFE6C, 4}, true, {0, 9999, 9999, 10000, 10000, 5000, 500000000, 5000, 5000000}},
        {{0xFE6C, 6}, false, {1, 10001, 10001, 10091, 10091, 5000, 500000000, 5000, 5000000}},
    };
    for (const auto& [model, fast, words] : cases)
        EXPECT_EQ(Pick(Words_Of(model, fast), {2, 3, 15, 5, 17, 149, 150, 154, 155}), words)
            << testing::PrintToString(model);

    EXPECT_THAT(Pick(Words_Of({0xFE6C, 6}), {287, 21, 160, 161, 162, 163, 166, 167, 168, 169}),
                ElementsAre(32020, 32000, 400, 400, 50000, 50000, 400, 400, 50000, 50000));
}

// The maker's words that follow from others follow them as a board corrects them: the tickle's floor from the drive
// DAC's full scale, and the lengths of the tables from the points of a fast-clock hysteresis.
TEST_F(Record_Test, WordsThatFollowOthersFollowTheCorrectedOnes)
{
    // Word 278 is a thousand times word 5, so 10091 gives 10091000, and the three lengths are word
    // 287 less 20. 0xFE6C version 6 shows which clock they go by: 32020 on the fast one gives
    // 32000, where 8020 on the slow one would give 8000.
    const struct {
        Model model;
        std::vector<int32_t> words;
    } cases[] = {
        // DAC full scale, tickle floor, points on the fast and the slow clock, drive table, output table, ADC records.
        {{0xFE65, 6}, {10000, 10000000, 2020, 2020, 2000, 2000, 2000}},
        {{0xFE65, 7}, {10091, 10091000, 2020, 2020, 2000, 2000, 2000}},
        {{0xFE6C, 5}, {10000, 10000000, 8020, 8020, 8000, 8000, 8000}},
        // The board raises the points of the fast clock only.
        {{0xFE6C, 6}, {10091, 10091000, 32020, 8020, 32000, 32000, 32000}},
        {F48, {10091, 10091000, 32020, 32020, 32000, 32000, 32000}},
    };
    for (const auto& [model, words] : cases) {
        for (const bool fast : {false, true})
            EXPECT_EQ(Pick(Words_Of(model, fast), {5, 278, 287, 286, 9, 21, 80}), words)
                << testing::PrintToString(model) << (fast ? " fast" : "");
    }
}

TEST_F(Record_Test, VersionsCorrectTheFastGains)
{
    // From version 1 to 2 of 0xFE6C just the fourth gain moves, from -10000 to -100000, and
    // version 6 has -10000 again. That correction therefore has an upper end and can't simply
    // apply from version 2 upwards.
    const std::pair<Model, std::vector<int32_t>> cases[] = {
        {{0xFE6C, 1}, {-1000000, -90075, -9902, -10000}},     {{0xFE6C, 2}, {-1000000, -90075, -9902, -100000}},
        {{0xFE6C, 5}, {-1000000, -90075, -9902, -100000}},    {{0xFE6C, 6}, {-1000000, -90075, -9902, -10000}},
        {{0xFE6C, 7}, {-1000000, -1000000, -100000, -10000}}, {{0xFE6E, 6}, {-1000000, -100000, -10000, -10000}},
        {{0xFE73, 7}, {-1000000, -1000000, -100000, -10000}},
    };
    for (const auto& [model, gains] : cases)
        EXPECT_EQ(Pick(Words_Of(model, true), {249, 250, 251, 252}), gains) << testing::PrintToString(model);
}

TEST_F(Record_Test, ATesterDoesNotInheritTheCorrectionsOfAnother)
{
    const Words alone = Words_Of({0xFE6C, 5});

    Start_Afresh();
    // Version 7 goes in first, so that its corrections could have been made before version 5 is
    // selected. Had they stuck in shared state, word 5 would read 10091 instead of 10000;
    // comparing the whole array finds a leftover in the other words too.
    Plug_Tester(0xFE6C, 7);
    Plug_Tester(0xFE6C, 5);
    Select(1);
    List();
    EXPECT_EQ(Record_Words(), alone);
}

TEST_F(Record_Test, TimingRecordsFollowTheProduct)
{
    const std::pair<Model, std::array<int32_t, 23>> cases[] = {
        {F51, {100000, 49,     100000, 49,    10,     1000, 30000, 10000, 10, 500, 30000, 10000,
               30000,  100000, 10,     20000, 100000, 1,    1000,  500,   1,  1,   32}},
        {F46, {10000, 4,      200000, 80,      10000, 50000, 30000, 125000, 1000, 5000, 30000, 200000,
               30000, 100000, 10000,  1000000, 5000,  1,     1000,  5000,   1,    1,    32}},
        {F133, {10000, 0,      200000, 6,      30000,   1000, 40000000, 14000, 1000, 50, 30000, 10000,
                30000, 100000, 30000,  100000, 2500000, 1,    1000,     20,    1,    1,  32}},
    };
    for (const auto& [model, words] : cases) {
        Use(model);
        // The second pair of parentheses keeps the preprocessor from splitting the macro's
        // argument at the comma inside the angle brackets. The cast also holds the timing record
        // to exactly 23 words, 92 bytes.
        EXPECT_THAT((std::bit_cast<std::array<int32_t, 23>>(Get_Tester_Timing_Record())), ElementsAreArray(words));
    }
}

void Expect_Usable_Table_Words(const Tester_Capability_Record& tester)
{
    // The sync bit is taken out first, as it may not serve for anything else: control bits 458752
    // less sync bit 262144 leave 196608, bits 16 and 17.
    const int32_t free_bits = tester.Drive.Control_Bits_Mask & ~tester.Sync_Output_Bit;
    // Counting the bits of the union finds a clash: two single-bit fields on the same bit would
    // give 1, and a field outside the free bits would drop out of the count.
    EXPECT_EQ(std::popcount<uint32_t>((tester.Integrator_Open_Bits | tester.Skip_Bits) & free_bits), 2);
    EXPECT_EQ(tester.Drive.DAC_Mask & free_bits, 0);
    EXPECT_EQ(tester.Integrator_Closed_Bits | tester.Sample_Bits, 0);
    EXPECT_THAT((std::array{tester.Words_Per_Point, tester.Trigger_Interval, tester.Compensation_Trigger_Interval}),
                testing::Each(1));
}

void Expect_Ranging_To_Settle(const Tester_Capability_Record& tester)
{
    // The limit is 95% of half the converter's range. With 14 bits there are 8192 codes on either
    // side, 95% of them is 7782.4, and the tolerance of 1 admits 7782 and 7783.
    EXPECT_NEAR(tester.Over_Range_Limit, 0.95 * (1 << (tester.Sense_ADC.Bits - 1)), 1);
    EXPECT_THAT(tester.Zero_Band, testing::AllOf(testing::Gt(0), testing::Lt(tester.Over_Range_Limit)));
    // The attempts have to suffice for two passes over the levels: with levels 0 to 7 at least 16
    // are required.
    EXPECT_GE(tester.Max_Amplification_Attempts, 2 * (tester.Top_Amplification_Level + 1));
}

void Expect_Compensation_Cycles_To_Work(const Tester_Capability_Record& tester)
{
    const int32_t threshold = std::abs(tester.Fast_Clock_Threshold);
    int64_t time = tester.Compensation_Start_Time;
    // The times go up by tens until one reaches the stop, which the last may overshoot: a start of
    // 1000 and a stop of 50000 would run 1000, 10000, 100000. The 64-bit counter can pass the
    // 32-bit range, so the check after the loop can report it.
    for (;; time *= 10) {
        const Sequencer_Clock clock = Clock_Of(tester, time <= threshold);
        // An ASSERT because the period is a divisor below. It leaves this function only; the
        // caller goes on with its next check.
        ASSERT_GT(clock.limits.Min_Period, 0);
        // On a time equal to the threshold, the choice of clock would hang on whether the
        // comparison is strict.
        EXPECT_NE(time, threshold);
        EXPECT_GE(std::min<int64_t>(time / clock.limits.Min_Period, clock.compensation_points),
                  std::max(4, tester.Ramp_Offset_Points));
        if (time >= tester.Compensation_Stop_Time)
            break;
    }
    EXPECT_LE(time, INT32_MAX);
}

// Each bound takes one kind of task at its largest, times the repeats. With 32020 points and one
// repeat, the first comes to 2 + 2 * 32035 = 64072 entries, which fits, while a second repeat
// would not.
void Expect_Largest_Tasks_To_Fit_The_Stream(const Tester_Capability_Record& tester, bool fast_clock)
{
    constexpr int32_t Max_Entries = 65535;
    const Sequencer_Clock clock = Clock_Of(tester, fast_clock);
    const int32_t pulse_block = 10 + clock.pulse_words + 2 * clock.segment_option + tester.Pulse_Rest_Words;
    EXPECT_LE(2 + 2 * (clock.max_points + 15) * clock.repeats, Max_Entries);
    EXPECT_LE(5 * pulse_block * clock.repeats, Max_Entries);
    EXPECT_LE(tester.Output.Max_Table_Words * clock.repeats, Max_Entries);
    if (tester.Timebase_Unit_B == 0) {
        EXPECT_GT(tester.Longest_Fast_Pulse / 100, clock.limits.Max_Pulse_us);
    }
}

TEST_F(Record_Test, TheMakersValuesKeepWhatTheTasksRelyOn)
{
    for (const Row& row : Models) {
        SCOPED_TRACE(testing::PrintToString(row.model));
        const auto tester = std::bit_cast<Tester_Capability_Record>(Words_Of(row.model, row.fast));
        Expect_Usable_Table_Words(tester);
        Expect_Ranging_To_Settle(tester);
        Expect_Compensation_Cycles_To_Work(tester);
        Expect_Largest_Tasks_To_Fit_The_Stream(tester, false);
        Expect_Largest_Tasks_To_Fit_The_Stream(tester, true);
        // This compares two truths, so it holds both ways: a fast clock without a period needs a
        // zero unit, and a zero unit needs a fast clock without a period.
        EXPECT_EQ(tester.Fast_Clock.Min_Period == 0, tester.Timebase_Unit_A == 0);
    }
}

// What the task builders, the read-back and the family set-ups take for granted, by word.
void Expect_Pinned_Words(const Words& w)
{
    EXPECT_THAT(Pick(w, {39, 45, 48, 53, 58, 263, 276, 277, 307}), testing::Each(0));
    EXPECT_THAT(Pick(w, {49, 50, 51}), testing::Each(1));
    EXPECT_EQ(w[185], 1000);
    EXPECT_GE(w[319], 1);
    EXPECT_THAT(w[345] + w[308], testing::AnyOf(0, 1, 3));
    // Negative values pass as well; only zero is refused.
    EXPECT_THAT(Pick(w, {59, 61, 67, 69, 71, 73, 149, 150, 154, 155, 183, 244, 245, 246, 247, 313, 314}),
                testing::Each(testing::Ne(0)));
    EXPECT_GE(w[18], 10);
    EXPECT_THAT(Pick(w, {52, 54, 238}), testing::Each(testing::Ge(1)));
    EXPECT_THAT(w[337], testing::AllOf(testing::Ge(1), testing::Le(1000)));
    // Later family-101 boards take longer output tables (word 21) than the measured tasks (word 9).
    EXPECT_EQ(Pick(w, {15, 16, 17, 18, 19, 20, 22, 23, 24, 25}), Pick(w, {3, 4, 5, 6, 7, 8, 10, 11, 12, 13}));
    EXPECT_EQ(Pick(w, {70, 71}), Pick(w, {72, 73}));
    // Family 48 has 25 in word 282, so this doesn't clash with the 50 asked of its word 288 below.
    if (w[282] == 0) {
        EXPECT_THAT(Pick(w, {279, 280, 288}), testing::Each(0));
    }

    const int32_t family = w[0];
    // For families outside the list the expected width is word 60 itself, so the check then shows
    // only that the five words agree with one another. A new family needs its own branch here to
    // have the width itself checked.
    const int32_t adc_bits = family == 48 || (family >= 100 && family <= 103) ? 18 : family == 90 ? 14 : w[60];
    EXPECT_THAT(Pick(w, {60, 66, 68, 70, 72}), testing::Each(adc_bits));
    if (family == 120) {
        EXPECT_THAT(Pick(w, {18, 313, 314}), ElementsAre(50000, 1, 1));
    }
    if (family == 101) {
        EXPECT_EQ(w[240], 60000);
    }
    if (family == 48) {
        EXPECT_EQ(w[288], 50);
    }
    if (family == 50 || family == 51 || family == 60) {
        EXPECT_EQ(w[314], 4);
    }
    // Family 50 falls under the previous condition too, so it needs 4 in word 314 as well as -1 in
    // word 315.
    if (family == 50) {
        EXPECT_EQ(w[315], -1);
    }
}

TEST_F(Record_Test, EveryRecordHasTheWordsThatOtherRoutinesPin)
{
    for (const Row& row : Models) {
        SCOPED_TRACE(testing::PrintToString(row.model) + (row.fast ? " fast" : ""));
        Expect_Pinned_Words(Words_Of(row.model, row.fast));
    }
}

TEST_F(Record_Test, TwinsDifferOnlyInTheirLevelsAndSenseElements)
{
    // Copying words 186 to 189 and 249 to 277 from the normal record makes the twins equal if
    // nothing else differs; a difference elsewhere, even in word 278, fails. This isn't a rule for
    // other versions: words 154 and 155 of 0xFE6C version 3 depend on the mode.
    for (const Model model : {F100, F101, F102, F103}) {
        const Words normal = Words_Of(model);
        Words fast = Words_Of(model, true);
        std::ranges::copy(std::span(normal).subspan(186, 4), &fast[186]);
        std::ranges::copy(std::span(normal).subspan(249, 29), &fast[249]);
        EXPECT_EQ(fast, normal) << testing::PrintToString(model);
    }
}

} // namespace
} // namespace qmb::test
