// Finds out which internal amplifier the selected tester has.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb {

uint32_t Read_Internal_Amplifier_ID();

/// Families 45 and 46 cannot sense which of the two older amplifiers they hold, so their memory says it.
/// Nothing is written on other families.
Error::Code Note_Older_Amplifier(bool is_200_v);

} // namespace qmb
