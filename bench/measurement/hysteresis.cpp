// The library's own cost of a hysteresis, against the waits that the protocol fixes for it.
#include <algorithm>
#include <ctime>
#include <span>
#include <vector>

#include "QMB_USB_Driver.h"
#include "bench/measurement/allocations.h"
#include "bench/measurement/replay_platform.h"
#include "bench/support/target.h"
#include "driver/lifecycle.h"

namespace {

// One run's figures. They stay together, so that a run picked by its CPU time brings its own waits
// and allocations along.
struct Cost {
    double cpu_ms;
    double waited_ms;
    double allocated_mb;
};

// Runs one hysteresis of the given length through the driver's public entry point. Needs a loaded
// driver with a tester assigned.
Cost Measure_Loop(int32_t points)
{
    // The request ends in arrays that grow with the point count, so its size is known only here.
    // The vector zeroes it, which leaves every field not set below at 0.
    std::vector<int32_t> block(QMB_REQUEST_BYTES(Hysteresis_Request, points) / sizeof(int32_t));
    auto* const request = reinterpret_cast<Hysteresis_Request*>(block.data());
    request->Common = {.Amplification_Level = 3, .Drive_Switch = 1, .Return_Switch = 1, .Voltage_Scale = 65535};
    request->Point_Count = points;
    request->Period_Per_Point = 100;
    int32_t* const voltages = request->Point_Voltages;
    // A sawtooth from 0 to 15999: point 16000 starts again at 0.
    for (int32_t k = 0; k < points; ++k)
        voltages[k] = k % 16000;

    // Both counters are global and run on from call to call. They are cleared after the request
    // block is allocated, so the block does not count.
    bench::Time_Waited = {};
    bench::Bytes_Allocated = 0;
    const std::clock_t start = std::clock();
    External_Tester_IO_Control(Tester_IOCTL_Hysteresis, request);
    // The clock counts processor time, and the replayed platform adds up sleeps without sleeping,
    // so the two costs do not mix.
    const Cost cost{.cpu_ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC,
                    .waited_ms = static_cast<double>(bench::Time_Waited.count()),
                    .allocated_mb = static_cast<double>(bench::Bytes_Allocated) / 1e6};

    const auto is_replayed = [](const Result_Record& point) { return point.Drive_Voltage == bench::Replayed_Counts; };
    bench::Expect(request->Common.Error_Code == 0 &&
                      std::ranges::all_of(std::span(QMB_RESULTS(request), points), is_replayed),
                  "every point is delivered");
    return cost;
}

// Sorts by CPU time alone and returns the middle run whole: of 101 runs, the one at index 50. An
// empty list throws.
Cost Median(std::vector<Cost> costs)
{
    std::ranges::sort(costs, {}, &Cost::cpu_ms);
    return costs.at(costs.size() / 2);
}

void Largest_Hysteresis(benchmark::State& state)
{
    constexpr int32_t Fraction = 8;

    qmb::Load_Driver();
    static Tester_List testers{};
    Get_Total_Tester_List(&testers);
    Assign_Tester_Index(0, 0);
    // The replayed tester holds no calibration, so its records say that it has none: its defaults are its own.
    Tester_Capability_Record& record = *What_Is_Tester_USD();
    record.Has_ADC_Scale = record.Has_ADC_Offsets = record.Has_Drive_DAC_Correction = record.Has_CSense_Offsets = 0;
    Recall_Calibration_Values_from_EEPROM();
    Clock_Info_Record clock{};
    External_Tester_IO_Control(Tester_IOCTL_Clock_Info, &clock);

    // The long and the short loop take turns, so that a disturbance of the machine tends to touch
    // both lists.
    std::vector<Cost> largest;
    std::vector<Cost> smaller;
    for (auto _ : state) {
        largest.push_back(Measure_Loop(clock.Max_Points));
        // The benchmark's manual time is the long loop's CPU time, in seconds. The short loop
        // stays out of it.
        state.SetIterationTime(largest.back().cpu_ms / 1000);
        smaller.push_back(Measure_Loop(clock.Max_Points / Fraction));
    }
    qmb::Unload_Driver();

    const Cost cost = Median(largest);
    state.counters["points"] = clock.Max_Points;
    state.counters["waits in ms"] = cost.waited_ms;
    bench::Expect_At_Most(state, "CPU in % of the waits", 100 * cost.cpu_ms / cost.waited_ms, 1);
    // Shows whether the cost grows in step with the length. If 8 ms for the long loop stand
    // against 1 ms for the short one, the figure is 1; a quadratic cost, 64 ms against 1 ms, would
    // give 8.
    bench::Expect_At_Most(state, "cost of a point / that in a loop an eighth as long",
                          cost.cpu_ms / Fraction / Median(smaller).cpu_ms, 1.5);
    // The largest of all runs counts here, not the median one, so a single greedy run misses the
    // target.
    bench::Expect_At_Most(state, "MB allocated", std::ranges::max(largest, {}, &Cost::allocated_mb).allocated_mb, 2);
}

BENCHMARK(Largest_Hysteresis)->Iterations(101)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
