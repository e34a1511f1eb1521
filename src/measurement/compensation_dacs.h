// Turns a measured drift into settings of the two DACs that feed a current into the sense input.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb {

/// What a sample at rest has put on the integrator.
struct Drift {
    int64_t counts;
    int64_t time;            ///< In 10 ns.
    int32_t reference_value; ///< The integrator's capacitor, as the request gives it.
};

struct Trim_Outcome {
    /// Error::Drift_Not_Compensated when the DACs do not reach, Error::Download_Failed when one could not be set.
    Error::Code error = Error::None;
    bool changed = false; ///< False for a drift of less than one step of the fine DAC.
};

/// Moves the fine DAC against the drift, and hands over to the coarse one when that takes it off its scale.
Trim_Outcome Adjust_Compensation_DACs(const Drift& drift);

} // namespace qmb
