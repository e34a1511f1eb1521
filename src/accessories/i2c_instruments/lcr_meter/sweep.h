// Admittance over frequency. Each point is measured twice, through the range's reference impedance and through the
// sample, so that the converter's own gain and phase cancel.
#pragma once

#include "common/error.h"

namespace qmb::lcr {

// Both leave the host's sweep parameters as they were, however they end.
Error::Code Select_Range_Automatically();
Error::Code Sweep();

} // namespace qmb::lcr
