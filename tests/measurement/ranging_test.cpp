// Auto-amplification, the compensation loop and the ramp offsets.
#include <algorithm>
#include <cmath>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;

class Ranging : public Task_Test {
protected:
    static Outcome From_Level(int32_t level, Task_Kind kind = Task_Kind::Hysteresis, int32_t compensation = 0)
    {
        return Measure(kind, [=](Tester_Request_Block& head) {
            head.Auto_Amplification = head.Level_Changed_Flag = 1;
            head.Amplification_Level = level;
            head.Compensation = compensation;
        });
    }

    /// Of the runs with drive, on a family whose header holds the level itself.
    [[nodiscard]] std::vector<int> Levels_Tried() const
    {
        std::vector<int> levels;
        for (const sim::Run& run : sequencer->runs)
            if (run.peak_sample_volts > 1)
                levels.push_back(run.task.level_byte);
        return levels;
    }
};

// Family 70 reads 0.9, 4.5, 45 and 450 nC at its levels 0 to 3.
TEST_F(Ranging, SettlesOnTheSameLevelFromBothDirections)
{
    Connect(Model_Of_Family(70), sim::Sample::Capacitor(10000 * pF));
    const Outcome upward = From_Level(0);
    EXPECT_THAT(Levels_Tried(), ElementsAre(0, 1, 2));
    EXPECT_EQ(upward.common.Attempt_Count, 3);

    sequencer->runs.clear();
    const Outcome downward = From_Level(4);
    EXPECT_THAT(Levels_Tried(), ElementsAre(4, 3, 2, 1, 2));

    for (const Outcome& outcome : {upward, downward}) {
        EXPECT_EQ(outcome.common.Error_Code, 0);
        EXPECT_EQ(outcome.common.Amplification_Level, 2);
        EXPECT_EQ(outcome.common.Level_Changed_Flag, 0);
        EXPECT_EQ(outcome.common.Range_Value, 8600);
        EXPECT_NEAR(Coulombs(outcome.results[2]), 20e-9, 0.15e-9);
    }
}

TEST_F(Ranging, EveryTaskFindsItsLevel)
{
    // About 2 nC, which suits the 560 pF of level 2 and overflows the 60 pF of level 1.
    for (const Task_Kind kind : {Task_Kind::Hysteresis, Task_Kind::Pulse, Task_Kind::Leakage, Task_Kind::CV}) {
        for (const int32_t start : {0, 5}) {
            Connect(Model_Of_Family(101),
                    kind == Task_Kind::Leakage ? sim::Sample::Resistor(12e6) : sim::Sample::Capacitor(1000 * pF));
            const Outcome outcome = From_Level(start, kind);
            EXPECT_EQ(outcome.common.Error_Code, 0) << kind << start;
            EXPECT_EQ(outcome.common.Amplification_Level, 2) << kind << start;
        }
    }
}

TEST_F(Ranging, AnOverflowInAnEarlyPassOrStepCounts)
{
    for (const Task_Kind kind : {Task_Kind::Multipass, Task_Kind::CV}) {
        Connect(Model_Of_Family(48));
        sequencer->before_task = [&](const sim::Task& task) {
            const bool early = Driven_Runs() == (kind == Task_Kind::CV ? 1 : 0) && task.segments[0].synchronised;
            sequencer->forced_status = early ? 0x04 : 0;
        };
        EXPECT_EQ(Measure(kind).common.Error_Code, -5) << kind;
    }
}

TEST_F(Ranging, Endings)
{
    Connect(Model_Of_Family(120), sim::Sample::Capacitor(1e-6));
    const Outcome at_top = From_Level(0);
    EXPECT_EQ(at_top.common.Error_Code, -1);
    EXPECT_EQ(at_top.common.Amplification_Level, 1);

    Connect(Model_Of_Family(101), sim::Sample::Capacitor(1e-6));
    const Outcome fixed_level = Measure(Task_Kind::Hysteresis);
    EXPECT_EQ(fixed_level.common.Error_Code, -5);
    EXPECT_EQ(fixed_level.results[2].Charge, 0);
    EXPECT_NEAR(Volts(fixed_level.results[2]), 2, 1e-3);

    Set_Options({.Stop_Ranging_On_Error = 1});
    const Outcome stopped = From_Level(1);
    EXPECT_EQ(stopped.common.Error_Code, -5);
    EXPECT_EQ(stopped.common.Amplification_Level, 1);

    Set_Options({});
    What_Is_Tester_USD()->Max_Amplification_Attempts = 2;
    const Outcome exhausted = From_Level(0);
    EXPECT_EQ(exhausted.common.Error_Code, 3);
    EXPECT_EQ(exhausted.common.Attempt_Count, 3);

    // A stop in the run that had no attempt left is a stop, and the overflow of the run before is no result.
    sequencer->runs.clear();
    sequencer->before_task = [this](const sim::Task&) { world.stop_window.updates_until_press = Driven_Runs() == 2; };
    const Outcome stopped_at_last = From_Level(0);
    EXPECT_EQ(stopped_at_last.common.Error_Code, 9);
    EXPECT_EQ(stopped_at_last.common.Attempt_Count, 3);
    EXPECT_TRUE(
        std::ranges::all_of(stopped_at_last.results, [](const Result_Record& result) { return result.Charge == 0; }));
    sequencer->before_task = nullptr;

    // Family 100 does not go below level 3 in a run of more than a quarter of a second.
    Connect(Model_Of_Family(100));
    const auto slow = Hysteresis(Triangle(1), 20 * Millisecond);
    slow->Common.Auto_Amplification = 1;
    EXPECT_EQ(Run(slow), 0);
    EXPECT_EQ(slow->Common.Amplification_Level, 3);
    EXPECT_EQ(slow->Common.Attempt_Count, 1);
}

TEST_F(Ranging, MoreEndings)
{
    // Family 48's own levels end at 5; the two above it are an external amplifier's.
    Connect(Model_Of_Family(48), sim::Sample::Capacitor(1e-4));
    const Outcome beyond_own_levels = From_Level(5);
    EXPECT_EQ(beyond_own_levels.common.Error_Code, -5);
    EXPECT_EQ(beyond_own_levels.common.Amplification_Level, 5);
    EXPECT_EQ(beyond_own_levels.common.Attempt_Count, 1);

    // A C/V point with room below leaves 1 in Error_Code, which ends a search that stops on any code.
    Connect(Model_Of_Family(101), sim::Sample::Capacitor(1000 * pF));
    Set_Options({.Stop_Ranging_On_Error = 1});
    const Outcome room_below = From_Level(5, Task_Kind::CV);
    EXPECT_EQ(room_below.common.Error_Code, 1);
    EXPECT_EQ(room_below.common.Amplification_Level, 5);
    EXPECT_EQ(room_below.common.Attempt_Count, 0);
}

// Below the tester's lowest level there is no level to try next, and the same run is made again until the attempts run
// out, even when the last run was at a higher level.
TEST_F(Ranging, ASearchBelowTheLowestLevelEndsWhenItsAttemptsAreUsedUp)
{
    Connect(Model_Of_Family(70), sim::Sample::Capacitor(100 * pF));
    ASSERT_EQ(Measure(Task_Kind::Pulse, [](auto& head) { head.Amplification_Level = 3; }).common.Error_Code, 0);
    What_Is_Tester_USD()->Min_Amplification_Level = 2;
    What_Is_Tester_USD()->Max_Amplification_Attempts = 4;

    sequencer->runs.clear();
    const Outcome outcome = From_Level(1, Task_Kind::Pulse);
    EXPECT_EQ(outcome.common.Error_Code, 3);
    EXPECT_EQ(outcome.common.Amplification_Level, 1);
    EXPECT_EQ(outcome.common.Attempt_Count, 5);
    EXPECT_THAT(Levels_Tried(), ElementsAre(1, 1, 1, 1, 1));
}

// The search ends at a level whose acquisition read no pass: the records are still those of the level below, which
// overflowed, and they are no charges of this one, even with a code that keeps its charges.
TEST_F(Ranging, AnAcquisitionThatReadsNoPassGivesNoCharges)
{
    // At 2 V, 3 uF overflows level 4 and fits level 5, the highest of family 45's own.
    Connect(Model_Of_Family(45), sim::Sample::Capacitor(3e-6));
    sequencer->drift_amperes = 10e-9;
    // From the first run with drive on, the tester reports its negative overvoltage: at level 5 the compensation's.
    sequencer->before_task = [this](const sim::Task&) { sequencer->forced_status = Driven_Runs() >= 1 ? 0x80 : 0; };
    const Outcome outcome = From_Level(4, Task_Kind::Hysteresis, 1);
    EXPECT_EQ(outcome.common.Error_Code, -3);
    EXPECT_EQ(outcome.common.Amplification_Level, 5);
    EXPECT_EQ(Driven_Runs(), 1);
    EXPECT_TRUE(std::ranges::all_of(outcome.results, [](const Result_Record& result) { return result.Charge == 0; }));
}

// At level 2 family 80 needs 0.8 ms per volt. A hysteresis must reach its peak in a quarter of its length.
TEST_F(Ranging, RampTooFastForTheLevel)
{
    Connect(Model_Of_Family(80));
    const auto outcome_of = [](auto request) {
        request->Common.Amplification_Level = 2;
        return Run(request);
    };
    EXPECT_EQ(outcome_of(Hysteresis(Triangle(5, 21), 750 * Microsecond)), 5);
    EXPECT_EQ(outcome_of(Hysteresis(Triangle(5, 21), 780 * Microsecond)), 0);
    EXPECT_EQ(outcome_of(Pulses({1, 5}, 3900 * Microsecond)), 5);
    EXPECT_EQ(outcome_of(Pulses({1, 5}, 4100 * Microsecond)), 0);
    EXPECT_EQ(outcome_of(CV({0}, 1, 700 * Microsecond)), 5);
}

TEST_F(Ranging, CompensationRemovesADrift)
{
    // Within the fine DAC's 10 nA, beyond it, and on the front end of the fast mode.
    const struct {
        int family;
        double amperes;
        int32_t period;
        int32_t level;
    } rows[] = {{120, 5e-9, Millisecond, 1},
                {45, -5e-9, Millisecond, 1},
                {50, 5e-9, Millisecond, 1},
                {101, 60e-9, Millisecond, 2},
                {101, -60e-9, 10 * Microsecond, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Connect(Model_Of_Family(row.family), sim::Sample::Capacitor(100 * pF));
        sequencer->drift_amperes = row.amperes;
        const auto request = Hysteresis(Triangle(2), row.period);
        request->Common.Compensation = 1;
        request->Common.Amplification_Level = row.level;
        ASSERT_EQ(Run(request), 0);
        EXPECT_LT(std::abs(sequencer->Residual_Drift_Amperes()), std::abs(row.amperes) / 20);
    }
}

// A fine DAC of one bit has steps of its whole full scale: no correction of 5 nA reaches one.
TEST_F(Ranging, ADriftWithinTheFineDACsStepIsLeftAsItIs)
{
    Connect(Model_Of_Family(120), sim::Sample::Capacitor(100 * pF));
    What_Is_Tester_USD()->Compensation_DAC_1.Bits = 1;
    sequencer->drift_amperes = 5e-9;
    const auto request = Hysteresis(Triangle(2), Millisecond);
    request->Common.Compensation = 1;
    ASSERT_EQ(Run(request), 0);
    EXPECT_NEAR(sequencer->Residual_Drift_Amperes(), 5e-9, 1e-12);
    EXPECT_EQ(sequencer->runs.size(), 5U); // One run of 1, 10 and 100 ms each, and the two passes.
}

TEST_F(Ranging, CompensationLengthensItsRunsUpToTheMeasurements)
{
    Connect(Model_Of_Family(101));
    const auto compensated = [this](int32_t period) {
        const auto request = Hysteresis(Triangle(1), period);
        request->Common.Compensation = 1;
        sequencer->runs.clear();
        EXPECT_EQ(Run(request), 0);
        std::vector<long> milliseconds;
        for (size_t k = 0; k + 2 < sequencer->runs.size(); ++k)
            milliseconds.push_back(std::lround(sequencer->runs[k].seconds * 1000));
        return milliseconds;
    };
    EXPECT_THAT(compensated(Millisecond), ElementsAre(1, 10, 101));
    EXPECT_THAT(compensated(10 * Microsecond), ElementsAre(1));
    Set_Options({.Skip_Compensation = 1});
    EXPECT_THAT(compensated(Millisecond), ElementsAre());
}

// Ten points of a 5 s run are 0.5 s apart, beyond the 24-bit divisor of family 48, unless the longest compensation run
// is shorter: 1 s over the 24 words shortens the period to 41.666 ms. Two points leave no settling quarter.
TEST_F(Ranging, CompensationRunsThatTheClockCannotMake)
{
    const struct {
        int32_t start_time, longest_us, outcome;
        size_t runs;
    } rows[] = {{100, 100'000'000, 8, 0}, {500'000'000, 100'000'000, 39, 0}, {500'000'000, 1'000'000, 0, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Connect(Model_Of_Family(48));
        Tester_Capability_Record& record = *What_Is_Tester_USD();
        record.Compensation_Start_Time = row.start_time;
        record.Max_Compensation_Length_us = row.longest_us;
        record.Fast_Clock_Points = record.Slow_Clock_Points = 10;
        const Outcome outcome = Measure(Task_Kind::Hysteresis, [](auto& head) { head.Compensation = 1; });
        EXPECT_EQ(outcome.common.Error_Code, row.outcome);
        ASSERT_EQ(sequencer->runs.size(), row.runs);
        if (row.runs > 0) {
            EXPECT_NEAR(sequencer->runs.front().seconds, 24 * 0.041666, 1e-4);
        }
    }
}

TEST_F(Ranging, CompensationIsKeptAtOneLevelAndStartsAfreshAtAnother)
{
    Connect(Model_Of_Family(101));
    sequencer->drift_amperes = 5e-9;
    const auto first_setting = [this](int32_t level) {
        world.log.clear();
        Measure(Task_Kind::Leakage, [=](auto& head) { head.Amplification_Level = level; });
        const Trace trace = Take(Event::Vendor_Out);
        return std::ranges::count(trace, "OUT D2 0000 8000") + std::ranges::count(trace, "OUT D3 0000 8000");
    };
    EXPECT_EQ(first_setting(2), 2);
    EXPECT_EQ(first_setting(2), 0);
    EXPECT_EQ(first_setting(3), 2);
}

TEST_F(Ranging, DriftThatCannotBeCompensated)
{
    const struct {
        Task_Kind kind;
        int family;
        double amperes;
        int32_t level, outcome;
    } rows[] = {{Task_Kind::Multipass, 120, 1e-6, 1, 12},
                {Task_Kind::Leakage, 101, 3e-6, 3, 12},
                {Task_Kind::Pulse, 120, 1e-3, 0, 16},
                {Task_Kind::CV, 120, 1e-3, 1, 15}};
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Connect(Model_Of_Family(row.family));
        sequencer->drift_amperes = row.amperes;
        const auto at_level = [&](auto& head) { head.Amplification_Level = row.level; };
        EXPECT_EQ(Measure(row.kind, at_level).common.Error_Code, row.outcome);
        EXPECT_EQ(Driven_Runs(), 0);
    }

    // A drift that follows every setting.
    Connect(Model_Of_Family(101));
    sequencer->before_task = [this](const sim::Task&) {
        sequencer->drift_amperes += 1e-9 - sequencer->Residual_Drift_Amperes();
    };
    const Outcome restless = Measure(Task_Kind::Pulse);
    EXPECT_EQ(restless.common.Error_Code, 4);
    EXPECT_EQ(restless.common.Compensation_Attempt_Count, 51);
}

// The levels above bound the steps for a drift, so only the measured runs use attempts.
TEST_F(Ranging, AFailedCompensationTriesAHigherLevelWithoutUsingAnAttempt)
{
    Connect(Model_Of_Family(45));
    sequencer->before_task = [&](const sim::Task& task) { sequencer->drift_amperes = task.level_byte < 2 ? 1e-3 : 0; };
    What_Is_Tester_USD()->Max_Amplification_Attempts = 1;
    const Outcome cured = From_Level(0, Task_Kind::Hysteresis, 1);
    EXPECT_EQ(cured.common.Error_Code, 0);
    EXPECT_EQ(cured.common.Amplification_Level, 2);
    EXPECT_EQ(cured.common.Attempt_Count, 1);
    EXPECT_THAT(Levels_Tried(), ElementsAre(2)); // It does not go down again, however small the signal.
}

class Ramp_Offsets : public Task_Test {
protected:
    /// Selects a tester whose drive is off by 20 mV times one more than the level.
    void Select_With_Offsets(
        int family, const std::function<void(int level)>& at_level = [](int) {})
    {
        Start_Afresh();
        Plug_Model(Model_Of_Family(family));
        sequencer->before_task = [this, at_level](const sim::Task& task) {
            sequencer->ramp_offset_volts = offset_per_level * (task.level_byte + 1);
            at_level(task.level_byte);
        };
        Select(0, true);
        world.fails = nullptr;
        sequencer->before_task = [&](const sim::Task& task) {
            sequencer->ramp_offset_volts = offset_per_level * (task.level_byte + 1);
        };
    }

    /// What the sample gets when it should get 0 V, in steps of 20 mV.
    [[nodiscard]] long Offset_Left(int32_t level) const
    {
        const Outcome outcome = Measure(Task_Kind::Hysteresis, [=](auto& head) { head.Amplification_Level = level; });
        EXPECT_EQ(outcome.common.Error_Code, 0);
        return std::lround(sequencer->runs.back().drive_volts[0][0] / 0.02);
    }

    double offset_per_level = 0.02;
};

TEST_F(Ramp_Offsets, AreMeasuredAndApplied)
{
    for (const int family : {46, 50, 120}) {
        SCOPED_TRACE(family);
        Select_With_Offsets(family);
        EXPECT_EQ(Offset_Left(0), 0);
        EXPECT_EQ(Offset_Left(1), 0);
        EXPECT_EQ(Offset_Left(10), 0); // Which runs at the highest level, and has its offset.
        Disable_Drive_Offset_Compensate();
        EXPECT_EQ(Offset_Left(1), 2);
    }
}

TEST_F(Ramp_Offsets, FollowTheRangePacketOnAFullSizeTester)
{
    Select_With_Offsets(101); // Its header holds no level, so every level is off by 20 mV.
    Measure(Task_Kind::Hysteresis);
    EXPECT_EQ(Offset_Left(1), 0);
}

TEST_F(Ramp_Offsets, LeaveLessRoomForTheDrive)
{
    Select_With_Offsets(120);
    const auto request = Leakage(0, 5, Millisecond);
    request->Leakage_Voltage = -2047;
    EXPECT_EQ(Run(request), 74);
}

// Family 101 takes the offset with its range packet, so only the step itself can find that it leaves no room.
TEST_F(Ramp_Offsets, ABiasStepThatTheRangesOffsetPushesBeyondTheDrivesCodesIsNotMoved)
{
    Select_With_Offsets(101);
    const auto request = CV({0, 0}, 1, Millisecond);
    request->Bias_Steps[1].Bias_Level = -33000; // 60 codes within the drive's reach, before the 65 of 20 mV.
    EXPECT_EQ(Run(request), 74);
    EXPECT_EQ(Driven_Runs(), 2); // The two points of the first step, and no move to the second.
    EXPECT_NEAR(sequencer->Drive_Volts(), 0, 1e-3);
}

TEST_F(Ramp_Offsets, ExcessiveOnesRefuseEveryMeasurement)
{
    offset_per_level = 0.06;
    Select_With_Offsets(120);
    EXPECT_EQ(Measure(Task_Kind::Hysteresis).common.Error_Code, 73);
}

TEST_F(Ramp_Offsets, ALevelWhoseRangeCannotBeSetIsNotRunAndKeepsNone)
{
    Start_Afresh();
    Plug_Model(Model_Of_Family(100));
    sequencer->ramp_offset_volts = 0.02;
    world.Fail("OUT D9");
    Select(0, true);
    EXPECT_TRUE(sequencer->runs.empty());
    world.fails = nullptr;
    EXPECT_EQ(Offset_Left(1), 1);
}

TEST_F(Ramp_Offsets, ALevelThatFailsOrIsStoppedKeepsNoneAndTheOthersAreMeasured)
{
    Select_With_Offsets(46, [this](int level) {
        world.fails = [level](const Event& event) { return level == 1 && event.Text().starts_with("IN 29"); };
    });
    EXPECT_THAT((std::array{Offset_Left(0), Offset_Left(1), Offset_Left(2), Offset_Left(3)}), ElementsAre(0, 2, 0, 0));

    Select_With_Offsets(46, [this](int level) { world.stop_window.updates_until_press = level == 1; });
    EXPECT_EQ(sequencer->runs.back().task.level_byte, What_Is_Tester_USD()->Max_Amplification_Level);
    EXPECT_THAT((std::array{Offset_Left(0), Offset_Left(1), Offset_Left(2), Offset_Left(3)}), ElementsAre(0, 2, 0, 0));
}

} // namespace
} // namespace qmb::test
