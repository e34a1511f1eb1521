// Which failure a measurement reports when several happen, and what its records hold when it stops early.
#include <map>
#include <set>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

using Outcomes = Task_Test;

// Family 45 reports the sign of an overvoltage: 0x40 is -4, 0x80 is -3. The C/V's point runs are numbered here as
// they are played, its tries included: two steps of two points, each tried up to three times.
TEST_F(Outcomes, TheLastFailedCVPointIsTheOutcome)
{
    constexpr uint8_t Positive = 0x40;
    constexpr uint8_t Negative = 0x80;
    const struct {
        const char* what;
        std::map<int, uint8_t> status; ///< By point run.
        std::set<int> unread;          ///< Point runs whose records cannot be fetched.
        int32_t outcome;
    } rows[] = {
        {"the larger overvoltage, then the smaller", {{0, Positive}, {2, Negative}}, {}, -3},
        {"the smaller, then the larger", {{1, Negative}, {3, Positive}}, {}, -4},
        {"an overvoltage, then points that fit", {{0, Positive}}, {}, -4},
        {"a point that is never read, then an overvoltage", {{4, Negative}}, {0, 1, 2}, -3},
        {"an overvoltage, then a point that is never read", {{0, Negative}}, {2, 3, 4}, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Connect(Model_Of_Family(45), sim::Sample::Capacitor(100 * pF));
        int point_run = -1;
        sequencer->before_task = [&](const sim::Task& task) {
            const bool point = task.segments.size() == 1 && task.segments[0].synchronised;
            point_run += point ? 1 : 0;
            const auto status = row.status.find(point_run);
            sequencer->forced_status = point && status != row.status.end() ? status->second : 0;
        };
        world.fails = [&](const Event& event) {
            return row.unread.contains(point_run) && event.Text().starts_with("BULK IN");
        };
        EXPECT_EQ(Measure(Task_Kind::CV).common.Error_Code, row.outcome);
        world.fails = nullptr;
    }
}

// An overvoltage keeps the charges that were measured with it. When the reference pass has it, the measurement pass
// is not read back, and its records would give the reference pass's charges, negated, for a drive that never rose.
TEST_F(Outcomes, TheChargesOfAnOvervoltageComeFromAMeasurementPassThatWasRead)
{
    const struct {
        const char* model;
        Task_Kind kind;
        int overflowing_run; ///< 0 the reference pass, 1 the measurement pass
    } rows[] = {
        {"M11", Task_Kind::Hysteresis, 0}, {"M12", Task_Kind::Hysteresis, 0}, {"M11", Task_Kind::Leakage, 0},
        {"M11", Task_Kind::Hysteresis, 1}, {"M11", Task_Kind::Leakage, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.model << " " << row.kind << " overflowing in run "
                                        << row.overflowing_run);
        // A leakage's charge is that of the current through the sample.
        Connect(*std::ranges::find(Measuring_Models, std::string_view(row.model), &Model::name),
                row.kind == Task_Kind::Leakage ? sim::Sample::Resistor(1e8) : sim::Sample::Capacitor(100 * pF));
        Set_Options({.Skip_Compensation = 1});
        sequencer->drift_amperes = 1e-9; // So that the reference pass has charges of its own.
        int run = 0;
        sequencer->before_task = [&](const sim::Task&) {
            sequencer->forced_status = run++ == row.overflowing_run ? 0x80 : 0;
        };
        const Outcome outcome = Measure(row.kind);
        EXPECT_EQ(outcome.common.Error_Code, -3);
        const bool charged =
            std::ranges::any_of(outcome.results, [](const Result_Record& point) { return point.Charge != 0; });
        EXPECT_EQ(charged, row.overflowing_run == 1);
    }
}

// A run too long for the tester, or whose timing the tester refuses, is given no time step.
TEST_F(Outcomes, ARunThatStopsBeforeItsTimingHasNoTimeStep)
{
    const struct {
        Task_Kind kind;
        int32_t outcome;
        void (*spoil)(Tester_Request_Block&);
    } rows[] = {
        {Task_Kind::Hysteresis, 26, [](auto&) { What_Is_Tester_USD()->Max_Task_Length = 1; }},
        {Task_Kind::Multipass, 26, [](auto&) { What_Is_Tester_USD()->Max_Task_Length = 1; }},
        {Task_Kind::Leakage, 27, [](auto&) { What_Is_Tester_USD()->Max_Task_Length = 1; }},
        {Task_Kind::Leakage, 71, [](auto& head) { head.Use_LCR_Meter = 1; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        Connect(Model_Of_Family(48));
        const Outcome outcome = Measure(row.kind, row.spoil);
        EXPECT_EQ(outcome.common.Error_Code, row.outcome);
        ASSERT_GT(outcome.results.size(), 1U);
        for (const Result_Record& record : outcome.results)
            EXPECT_EQ(record.Time, 0);
    }
}

} // namespace
} // namespace qmb::test
