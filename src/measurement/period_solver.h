// Divides the width of a pulse or a tickle into table words.
#pragma once

#include <cstdint>
#include <optional>

namespace qmb {

struct Pulse_Timing {
    bool fast_clock;
    int32_t divider; ///< The time per word, in 10 ns.
    int32_t count;   ///< Words.

    /// The width that the clock gives, which may be a little less than the one asked for.
    [[nodiscard]] int32_t Period() const { return divider * count; }
};

/// Nothing for a period of fewer words than a ramp takes, or one that needs a clock that the model lacks.
std::optional<Pulse_Timing> Solve_Period_Divider(int32_t period);

/// Whether a width breaks an upper limit in microseconds. A negative limit stands for one beyond 2^31.
bool Exceeds_Width_Limit(int32_t width, int32_t limit_us);
/// Whether the longest pulse that the model can make is one of its fast clock.
bool Fast_Clock_Reaches_Further();

} // namespace qmb
