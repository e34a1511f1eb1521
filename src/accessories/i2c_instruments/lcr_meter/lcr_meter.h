// The 5521 LCR meter, as the rest of the library uses it.
#pragma once

#include <optional>

#include "common/error.h"

namespace qmb {

void Reset_KVT_5521_LCR();

/// The volts last asked of Vout2, which biases the sample. Nothing when no meter has been identified.
std::optional<double> LCR_Vout2_Volts();
Error::Code Set_LCR_Vout2_Volts(double volts);

} // namespace qmb
