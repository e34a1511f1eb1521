/*
 * Gathers the verdicts of a benchmark program and turns them into its exit code. Every expectation
 * that fails leaves its text in one set, and main prints that set after all benchmarks have run,
 * so one miss does not hide the next.
 */
#include "bench/support/target.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>

namespace bench {
namespace {

// As a set, it names a target once however many runs miss it.
std::set<std::string> Missed;

void Show(benchmark::State& state, const std::string& name, double figure, const char* relation, double limit, bool met)
{
    // The label, such as "ratio (at most 1.3)", names both the counter and the miss.
    std::ostringstream target;
    target << name << " (" << relation << ' ' << limit << ')';
    state.counters[target.str()] = figure;
    Expect(met, target.str());
}

} // namespace

void Expect_At_Most(benchmark::State& state, const std::string& name, double figure, double limit)
{
    // A figure that is not a number compares false and so counts as missed.
    Show(state, name, figure, "at most", limit, figure <= limit);
}

void Expect_At_Least(benchmark::State& state, const std::string& name, double figure, double limit)
{
    Show(state, name, figure, "at least", limit, figure >= limit);
}

void Expect(bool holds, const std::string& what)
{
    if (!holds)
        Missed.insert(what);
}

double Median(std::vector<double> samples)
{
    std::ranges::sort(samples);
    // An even number of samples gives the upper of the middle two; none at all throws.
    return samples.at(samples.size() / 2);
}

} // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& what : bench::Missed)
        std::cerr << "MISSED: " << what << '\n';
    return bench::Missed.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
