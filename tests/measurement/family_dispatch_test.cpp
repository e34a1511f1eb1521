// What the families do in their own way around a run: the reset after a compensation run's read-back, and the set-up
// of an output on a tester that the small testers' start-up has turned to.
#include <algorithm>
#include <cmath>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

using testing::AnyOf;
using testing::Contains;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

using Family_Dispatch = Task_Test;

TEST_F(Family_Dispatch, ACompensationRunIsFollowedByAResetOnTheFamiliesThatTakeOne)
{
    const struct {
        int family;
        bool reset;
    } rows[] = {{45, true}, {46, false}, {48, true},  {50, false}, {51, false}, {60, false},  {70, true},  {80, true},
                {90, true}, {100, true}, {101, true}, {102, true}, {103, true}, {110, false}, {120, false}};
    const std::string reset = "OUT C2 0000 0000";
    const std::string start = "OUT 13 0000 0001";
    const auto is_download = [](const std::string& event) { return event.starts_with("OUT 10 "); };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.family);
        Connect(Model_Of_Family(row.family), sim::Sample::Capacitor(100 * pF));
        sequencer->drift_amperes = 5e-9;
        const auto request = Hysteresis(Triangle(2), Millisecond);
        request->Common.Compensation = 1;
        world.log.clear();
        ASSERT_EQ(Run(request), 0);
        // The passes after a reset still trim the drift away.
        EXPECT_LT(std::abs(sequencer->Residual_Drift_Amperes()), 5e-9 / 10);

        // Each run from its start to the next download: the wait, the read-back and whatever follows them.
        const Trace trace = Take(Event::USB | Event::Sleep);
        std::vector<Trace> runs;
        for (auto event = std::ranges::find(trace, start); event != trace.end();
             event = std::find(event + 1, trace.end(), start))
            runs.emplace_back(event + 1, std::find_if(event + 1, trace.end(), is_download));
        ASSERT_EQ(runs.size(), sequencer->runs.size());
        ASSERT_GE(runs.size(),
                  4U); // Compensation runs of 1 and 10 ms at least, then the reference and the measurement.

        for (size_t k = 0; k < runs.size(); ++k) {
            SCOPED_TRACE(k);
            const bool compensation = k + 2 < runs.size();
            EXPECT_EQ(std::ranges::count(runs[k], reset), compensation && row.reset ? 1 : 0);
            if (!compensation)
                continue;
            // The data are read, the tester is reset, and the run is judged after a pause.
            const auto pause = std::ranges::find(runs[k], "sleep 100");
            ASSERT_GE(pause - runs[k].begin(), 2);
            const auto last_read = row.reset ? pause - 2 : pause - 1;
            EXPECT_THAT(*last_read, AnyOf(StartsWith("IN 11 "), StartsWith("BULK IN 86 ")));
        }
    }
}

// The small testers' start-up turns to the first of them without choosing the family again. An output's set-up goes by
// the record of the tester that it is sent to, while the family words still tell of the one selected before.
TEST_F(Family_Dispatch, AnOutputIsSetUpForTheTesterThatTheSmallTestersStartUpTurnedTo)
{
    Start_Afresh();
    Plug_Model(Model_Of_Family(80));
    Plug_Model(Model_Of_Family(120));
    Select(0);
    ASSERT_EQ(What_Is_Tester_ID(), 0xFE65);
    ASSERT_TRUE(Initialize_QMB_Gizmot_USB_Interface());
    ASSERT_EQ(What_Is_Tester_ID(), 0xFE01);

    auto request = New_Request<DC_Bias_Request>();
    request->Common.Internal_Reference_3 = 1;
    request->DC_Level = Voltage(1);
    world.log.clear();
    ASSERT_EQ(External_Tester_IO_Control(Tester_IOCTL_DC_Bias, request.get()), 1);
    ASSERT_EQ(request->Common.Error_Code, 0);

    ASSERT_EQ(sequencer->runs.size(), 1U);
    const sim::Task& task = sequencer->runs.back().task;
    EXPECT_EQ(task.level_byte, 1);     // Not the 68 of family 80, whose record has no such level.
    EXPECT_EQ(task.range_word, 0x01U); // Its first built-in ferroelectric capacitor.
    EXPECT_EQ(request->Common.Amplification_Level, 1);
    EXPECT_EQ(request->Common.Reference_Value, What_Is_Tester_USD()->Sense_Elements[0]);
    for (const Event& event : world.log) {
        if ((event.kind & Event::USB) == 0)
            continue;
        EXPECT_EQ(event.device, tester) << event.Text();
    }
}

// Where the start-up turns to a tester of another family, the family's routines may not be this tester's: they would
// count its clock in a unit that its record may lack, switch a signal path that it does not have and read its points in
// another form. Nothing is sent to it, then, but a refusal is reported; an output whose timebase is the same for both
// families still runs (see above), but not a single point, which is read back. Where the two families' routines count,
// switch and read alike, the sample is measured.
TEST_F(Family_Dispatch, ATesterThatTheStartUpTurnedToIsMeasuredWhereTheFamilyRoutinesCanDriveIt)
{
    enum Verdict { Refused, Output_Only, Measured };
    const struct {
        int selected, turned_to;
        Verdict verdict;
    } rows[] = {
        // The family's timebase counts in a unit of the fast clock, which the small testers have not.
        {100, 120, Refused},
        {48, 110, Refused},
        // In one of the slow clock, which this tester has not.
        {80, 100, Refused},
        {110, 100, Refused},
        // A range word with its bits reversed, and a divisor of a tenth of this tester's.
        {45, 100, Refused},
        // The same timebase, but a level byte that means nothing to the small tester, and a point of 8 bytes where it
        // sends 6.
        {80, 120, Output_Only},
        // The same timebase and points, but another range packet.
        {100, 101, Output_Only},
        // What the start-up is for: the same clock, path and points, and only another reference reported.
        {110, 120, Measured},
        // The same routines but for a reset between runs, and a status that is judged by the tester's record.
        {45, 46, Measured},
        {46, 45, Measured},
        // The same routines.
        {50, 51, Measured},
        {101, 103, Measured},
    };
    constexpr double Farads = 100 * pF;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.selected << " then " << row.turned_to);
        const bool measured = row.verdict == Measured;
        Start_Afresh();
        Plug_Model(Model_Of_Family(row.selected));
        Plug_Model(Model_Of_Family(row.turned_to), sim::Sample::Capacitor(Farads));
        Select(0);
        ASSERT_TRUE(Initialize_QMB_Gizmot_USB_Interface());
        ASSERT_EQ(What_Is_Tester_ID(), Model_Of_Family(row.turned_to).product);
        world.log.clear();

        for (const Task_Kind kind : All_Tasks) {
            SCOPED_TRACE(kind);
            const Outcome outcome = Measure(kind);
            EXPECT_EQ(outcome.common.Error_Code, measured ? 0 : 48); // "Tester Found, but not supported ..."
            if (!measured || kind != Task_Kind::Hysteresis || sequencer->runs.empty())
                continue;
            for (const Result_Record& point : outcome.results)
                EXPECT_NEAR(Coulombs(point), Farads * Volts(point), 0.02 * Farads * 2);
            EXPECT_NEAR(Volts(std::ranges::max(outcome.results, {}, &Result_Record::Drive_Voltage)), 2, 0.02);
        }
        EXPECT_EQ(sequencer->runs.empty(), !measured);
        sequencer->runs.clear();

        auto output = New_Request<DC_Bias_Request>();
        output->DC_Level = Voltage(1);
        ASSERT_EQ(External_Tester_IO_Control(Tester_IOCTL_DC_Bias, output.get()), 1);
        const bool output_runs = row.verdict != Refused;
        EXPECT_EQ(output->Common.Error_Code, output_runs ? 0 : 48);
        EXPECT_EQ(sequencer->runs.size(), output_runs ? 1U : 0U);
        Cancel_LRN_Waveform_or_Bias();
        world.log.clear();

        auto single_point = New_Request<DC_Bias_Request>();
        single_point->DC_Level = Voltage(1);
        Result_Record point{};
        const size_t runs_before = sequencer->runs.size();
        Read_One_Point(single_point.get(), &point);
        EXPECT_EQ(single_point->Common.Error_Code, measured ? 0 : 48);
        EXPECT_EQ(sequencer->runs.size() > runs_before, measured);

        if (measured)
            continue;
        Oscilloscope_Capture capture{.Period = 1000, .Sample_Count = 16};
        EXPECT_EQ(External_Tester_IO_Control(Tester_IOCTL_Start_Oscilloscope, &capture), 0);
        const Trace transfers = Take(Event::USB);
        EXPECT_THAT(transfers, Not(Contains(StartsWith("OUT 2A "))));
        EXPECT_THAT(transfers, Not(Contains(StartsWith("OUT D9 ")))); // Nor a range packet for the single point.
    }
}

// The start-up stops at the sensor tester, whose family is in none of the lists of the family routines, as family 50
// is not either. Their routines are alike, but the sensor tester has no sequencer: nothing is downloaded to it.
TEST_F(Family_Dispatch, TheSensorTesterIsRefusedTheTasksOfAFamilyWithASequencer)
{
    Start_Afresh();
    Plug_Model(Model_Of_Family(50));
    tester = &Plug_Tester(0xFE03, 1);
    sequencer = &tester->Fit<sim::Sequencer>(sim::Sample::Capacitor(100 * pF));
    Select(0);
    ASSERT_TRUE(Initialize_QMB_Gizmot_USB_Interface());
    ASSERT_EQ(What_Is_Tester_ID(), 0xFE03);
    world.log.clear();

    EXPECT_EQ(Measure(Task_Kind::Hysteresis).common.Error_Code, 48);
    auto output = New_Request<DC_Bias_Request>();
    output->DC_Level = Voltage(1);
    ASSERT_EQ(External_Tester_IO_Control(Tester_IOCTL_DC_Bias, output.get()), 1);
    EXPECT_EQ(output->Common.Error_Code, 48);
    Cancel_LRN_Waveform_or_Bias();
    EXPECT_THAT(sequencer->runs, IsEmpty());
    EXPECT_THAT(Take(Event::USB), Not(Contains(StartsWith("OUT 10 ")))); // No task downloaded.
}

} // namespace
} // namespace qmb::test
