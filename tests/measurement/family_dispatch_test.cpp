// What the families do in their own way around a run: the reset after a compensation run's read-back, and the set-up
// of an output on a tester that the small testers' start-up has turned to.
#include <algorithm>
#include <cmath>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

using testing::AnyOf;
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

} // namespace
} // namespace qmb::test
