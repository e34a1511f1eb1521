// What a benchmark must achieve. Its program fails if any of these is missed.
//
// A speed is stated as a ratio to a floor that was measured in the same run, so that it holds on any machine. Give
// such a benchmark a fixed number of Iterations: otherwise its short trial runs are judged too.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

/// Each shows the figure and its limit among the benchmark's results.
void Expect_At_Most(benchmark::State& state, const std::string& name, double figure, double limit);
void Expect_At_Least(benchmark::State& state, const std::string& name, double figure, double limit);

/// For what the measured code delivered: speed counts only with right results.
void Expect(bool holds, const std::string& what);

/// Of repeated timings, so that a few disturbed ones do not count.
double Median(std::vector<double> samples);

} // namespace bench
