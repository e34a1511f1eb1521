// The LCR meter's frequency counter.
#pragma once

#include "common/error.h"

namespace qmb::lcr {

/// Measures with the record's settings, then moves them one step toward those that suit the signal.
Error::Code Measure_Frequency();

} // namespace qmb::lcr
