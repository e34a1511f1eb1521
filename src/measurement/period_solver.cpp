#include "measurement/period_solver.h"

#include <algorithm>
#include <cstdlib>

#include "measurement/time_units.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// The smallest multiple of `step` that divides the period into fewer than `word_limit` words.
std::optional<int32_t> Exact_Divider(int32_t period, int32_t step, int32_t word_limit)
{
    for (int64_t multiple = 1; multiple < word_limit && multiple * step <= period; ++multiple) {
        const auto divider = static_cast<int32_t>(multiple * step);
        if (period % divider == 0 && period / divider < word_limit)
            return divider;
    }
    return std::nullopt;
}

} // namespace

std::optional<Pulse_Timing> Solve_Period_Divider(int32_t period)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const bool fast = period <= tester.Longest_Fast_Pulse;
    if (!fast && tester.Timebase_Unit_B == 0)
        return std::nullopt;

    const Sequencer_Clock clock = Clock_Of(tester, fast);
    const int32_t step = std::max(clock.limits.Min_Pulse_Width, 1);
    const int32_t word_limit = clock.pulse_words / 2;
    const int32_t steps = period / step;
    if (steps < std::max(tester.Min_Pulse_Count, 1))
        return std::nullopt;
    if (steps < word_limit)
        return Pulse_Timing{fast, step, steps};

    const int32_t shortened = period - step;
    for (const int32_t width : {period, shortened}) {
        if (const std::optional<int32_t> divider = Exact_Divider(width, step, word_limit))
            return Pulse_Timing{fast, *divider, width / *divider};
    }
    if (word_limit < 1 || shortened < word_limit)
        return std::nullopt;
    return Pulse_Timing{fast, shortened / word_limit, word_limit};
}

bool Exceeds_Width_Limit(int32_t width, int32_t limit_us)
{
    const int64_t width_us = width / Ticks_Per_us;
    return limit_us > 0 ? width_us < 0 || width_us > limit_us : limit_us < 0 && width_us < limit_us;
}

bool Fast_Clock_Reaches_Further()
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    return std::abs(int64_t{tester.Fast_Clock.Max_Pulse_us}) > std::abs(int64_t{tester.Slow_Clock.Max_Pulse_us});
}

} // namespace qmb
