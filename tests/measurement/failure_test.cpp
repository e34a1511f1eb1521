// A stop or a failed transfer is reported, is followed by no more drive, and never passes for valid data.
#include <algorithm>
#include <map>

#include "simulator/tester/test_head.h"
#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

// Arms a fault or a press of stop in the simulated world, measures, and then compares the error
// code with the runs that the sequencer recorded, the transfers in the log and the charges left in
// the results. Failures puts each task kind through the same faults, while the Interruptions tests
// need a task or tester of their own. The tester is connected first and the fault armed after it.
// Runs and log entries pile up over measurements, so a test that counts them after an earlier
// measurement clears them or drains them first.
class Failures : public Task_Test, public testing::WithParamInterface<Task_Kind> {
protected:
    void Connect_Capacitor(int family) { Connect(Model_Of_Family(family), sim::Sample::Capacitor(100 * pF)); }

    // Compensation puts undriven runs ahead of the driven ones, so a fault can strike before the
    // sample has seen any drive.
    [[nodiscard]] static Outcome Compensated()
    {
        return Measure(GetParam(), [](Tester_Request_Block& head) {
            head.Compensation = 1;
            head.Amplification_Level = 2;
        });
    }

    /// C/V does not judge its steps by the outcome; one that was not measured is empty.
    static void Expect_No_Charges(const Outcome& outcome)
    {
        // The first C/V step may have been finished before the fault, so only the later ones must
        // be empty; for other tasks the check starts at result 0.
        const size_t measured_steps = GetParam() == Task_Kind::CV ? 1 : 0;
        for (size_t k = measured_steps; k < outcome.results.size(); ++k)
            EXPECT_EQ(outcome.results[k].Charge, 0) << k;
    }
};

TEST_P(Failures, EachKindOfTransferIsReported)
{
    const std::map<std::string, int32_t> outcomes = {
        {"OUT D9", 7}, {"OUT D2", 7}, {"OUT D3", 7},  {"OUT 10", 7},   {"OUT 13", 7},
        {"IN 14", 10}, {"IN 29", 10}, {"OUT 1B", 10}, {"BULK IN", 10},
    };
    for (const auto& [transfer, code] : outcomes) {
        SCOPED_TRACE(transfer);
        Connect_Capacitor(48);
        ASSERT_EQ(Compensated().common.Error_Code, 0); // Its data must not come back.
        sequencer->drift_amperes = 100e-9;             // It takes both compensation DACs.
        sequencer->runs.clear();
        world.log.clear();

        world.Fail(transfer);
        const Outcome outcome = Compensated();
        EXPECT_EQ(outcome.common.Error_Code, code);
        EXPECT_EQ(Driven_Runs(), 0);
        EXPECT_EQ(outcome.results.back().Drive_Voltage, 0);
        Expect_No_Charges(outcome);
        // IN 14 asks whether the tester is still busy. When that fails, a run has been started and
        // its end is unknown, so exactly one stop, OUT 1A, must follow; the other faults must
        // bring none.
        EXPECT_EQ(std::ranges::count(Take(Event::Vendor_Out), "OUT 1A 0000 0000"), transfer == "IN 14" ? 1 : 0);
    }
}

TEST_P(Failures, NothingIsStartedAfterAFailedOrStoppedRun)
{
    Connect_Capacitor(120);
    ASSERT_EQ(Compensated().common.Error_Code, 0);
    // An undisturbed measurement gives the number of runs, so that the loop can strike at each of
    // them in turn.
    const auto run_count = static_cast<int>(sequencer->runs.size());

    for (int runs = 1; runs <= run_count; ++runs) {
        SCOPED_TRACE(runs);
        sequencer->runs.clear();
        sequencer->before_task = [&](const sim::Task&) {
            // The hook is called before the new run is recorded, hence the + 1. With runs at 2,
            // the first task finds 0 recorded and sets 0, which brings no press; the second finds
            // 1 and sets 1, so the press comes at the next update.
            world.stop_window.updates_until_press = std::ssize(sequencer->runs) + 1 == runs;
        };
        const Outcome stopped = Compensated();
        EXPECT_EQ(stopped.common.Error_Code, 9);
        EXPECT_EQ(stopped.common.Attempt_Count, 1); // Wherever it was stopped.
        EXPECT_EQ(std::ssize(sequencer->runs), runs);
        // The start, the stop and the command that puts the drive to rest, in this order.
        EXPECT_THAT(Take(Event::Vendor_Out), Has_Run({"OUT 13 0000 0001", "OUT 1A 0000 0000", "OUT C7 0000 0800"}));
        Expect_No_Charges(stopped);
        // The hook holds the loop's variables by reference and would also stop the measurement
        // below.
        sequencer->before_task = nullptr;

        if (GetParam() == Task_Kind::CV)
            continue; // It tries its points again.
        sequencer->runs.clear();
        // Lets runs - 1 read-backs through and fails the next one: with runs at 3, two succeed and
        // the third ends the measurement.
        world.Fail("IN 11", runs - 1);
        const Outcome failed = Compensated();
        world.fails = nullptr;
        EXPECT_EQ(failed.common.Error_Code, 10);
        EXPECT_EQ(std::ssize(sequencer->runs), runs);
        Expect_No_Charges(failed);
    }
}

TEST_P(Failures, ADriveThatCannotBePutToRestIsReported)
{
    Connect_Capacitor(120);
    world.Fail("OUT C7");
    EXPECT_EQ(Compensated().common.Error_Code, 7);
}

// The fault of the set-up is the outcome at once, whether or not the host stops ranging on any code: no level is
// tried instead, no attempt is counted and nothing is driven.
TEST_P(Failures, AHeadOutOfVirtualGroundEndsTheRunWithItsFault)
{
    Connect_Capacitor(70);
    tester->Fit<sim::Test_Head>().in_virtual_ground = false;
    // Ranging is on in both rounds, so a level other than 1 in the outcome would show that another
    // was tried.
    for (const uint8_t stop_on_error : {0, 1}) {
        SCOPED_TRACE(int{stop_on_error});
        Set_Options({.Stop_Ranging_On_Error = stop_on_error});
        sequencer->runs.clear();
        const Outcome outcome = Measure(GetParam(), [](Tester_Request_Block& head) {
            head.Auto_Amplification = 1;
            head.Amplification_Level = 1;
        });
        EXPECT_EQ(outcome.common.Error_Code, 51);
        EXPECT_EQ(outcome.common.Amplification_Level, 1);
        EXPECT_EQ(outcome.common.Attempt_Count, 0);
        EXPECT_EQ(Driven_Runs(), 0);
        Expect_No_Charges(outcome);
    }
    // The loop ends with the option at 1, so the defaults are put back.
    Set_Options({});
}

INSTANTIATE_TEST_SUITE_P(, Failures, testing::ValuesIn(All_Tasks), testing::PrintToStringParamName());

using Interruptions = Task_Test;

TEST_F(Interruptions, AStopWhileThePipelineClearsIs17)
{
    Connect(Model_Of_Family(50));
    Choose_Clock(true);
    // One update later than the press in the Failures tests, which is reported as 9.
    world.stop_window.updates_until_press = 2;
    EXPECT_EQ(Measure(Task_Kind::Hysteresis).common.Error_Code, 17);
    EXPECT_EQ(sequencer->runs.size(), 1U);
    EXPECT_THAT(Take(Event::Vendor_Out), testing::Contains("OUT 1A 0000 0000"));
}

TEST_F(Interruptions, WithoutTheStopWindowATesterThatStaysBusyIsGivenUpFarBeyondItsTask)
{
    // A hysteresis of a 10 s period, which the tester ends after `slowness` times that, or never.
    for (const double slowness : {4.0, Infinity}) {
        SCOPED_TRACE(slowness);
        Connect(Model_Of_Family(101));
        ASSERT_EQ(Set_Stop(0), 0);
        // Answers the busy poll in place of the sequencer. A 10 s run at slowness 4 looks busy for
        // 40 s and must still succeed; at Infinity the comparison holds forever, so only the
        // host's own limit can end the wait.
        tester->on_in[0x14] = [this, slowness](sim::Setup_Packet, size_t) {
            const sim::Run& run = sequencer->runs.back();
            return sim::Reply{{world.Seconds() < run.started + slowness * run.seconds}};
        };
        const auto request = Hysteresis(Triangle(2, 100), 100 * Millisecond);
        const int32_t outcome = Run(request);
        EXPECT_GE(sequencer->runs.back().seconds, 10);
        if (std::isinf(slowness)) {
            EXPECT_EQ(outcome, 17);
            EXPECT_EQ(sequencer->runs.size(), 1U) << "nothing is tried again";
            EXPECT_THAT(Take(Event::Vendor_Out), testing::Contains("OUT 1A 0000 0000"));
            EXPECT_FALSE(sequencer->Running());
        } else {
            EXPECT_EQ(outcome, 0);
        }
        EXPECT_THAT(Take(Event::Stop_Call), testing::Not(testing::Contains("start_stop")));
    }
}

// Undisturbed, the two steps take 2 * 3 = 6 driven runs. In the second row runs 2 to 4 fail, which
// uses up the first point; run 5 measures the other point and runs 6 to 8 the second step, 8 in
// all. The error is reported, yet the first step keeps its charge from the point that was left.
TEST_F(Interruptions, CVTriesAPointThreeTimesAndThenLeavesItOut)
{
    // The runs of the two steps: the move, and two points.
    const struct {
        int first_bad_run, bad_runs;
        const char* transfer;
        int32_t outcome;
        int driven_runs;
        double first_step, second_step;
    } rows[] = {
        {2, 2, "IN 11", 0, 8, 1, 1},
        {2, 3, "IN 11", 10, 8, 1, 1},
        {2, 6, "IN 11", 10, 10, 0, 1},
        {4, 1, "IN 14", 10, 4, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Connect(Model_Of_Family(120), sim::Sample::Capacitor(1000 * pF));
        world.fails = [&](const Event& event) {
            // The run in progress is already counted, so first_bad_run counts from 1. A failed
            // busy poll, as in the last row, is not tried again: the measurement ends at run 4.
            const int run = Driven_Runs() - row.first_bad_run;
            return run >= 0 && run < row.bad_runs && event.Text().starts_with(row.transfer);
        };
        const Outcome outcome = Measure(Task_Kind::CV);
        EXPECT_EQ(outcome.common.Error_Code, row.outcome);
        EXPECT_EQ(Driven_Runs(), row.driven_runs);
        // 1000 pF takes 1 nC per volt; a factor of 0 stands for a step left empty.
        EXPECT_NEAR(Coulombs(outcome.results[0]), row.first_step * 1e-9, 0.02e-9);
        EXPECT_NEAR(Coulombs(outcome.results[1]), row.second_step * 1e-9, 0.02e-9);
    }
}

TEST_F(Interruptions, ATesterWithoutASequencerMeasuresNothing)
{
    // No sequencer is fitted to this tester, and the outcome is the 7 of a failed outgoing
    // transfer.
    Plug_Tester(0xFE03, 1);
    Select(0, true);
    EXPECT_EQ(Measure(Task_Kind::Hysteresis, {}, 0).common.Error_Code, 7);
}

} // namespace
} // namespace qmb::test
