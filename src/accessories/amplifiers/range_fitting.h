// What the selected tester's model makes of an amplifier: its own circuits limit some of the amplifier's figures.
#pragma once

#include <cstdint>

#include "accessories/amplifiers/default_ranges.h"

namespace qmb {

Amplifier_Range Own_Drive_Range();

/// For Amp_ID::Older_100V and Amp_ID::Older_200V, which have no memory.
Internal_Amp_Description Describe_Older_Amplifier(uint32_t id);
Internal_Amp_Description Describe_Placeholder_Amplifier();

/// For an amplifier as its memory, or the factory, describes it.
Internal_Amp_Description Fit_To_Tester(Internal_Amp_Description amplifier);

} // namespace qmb
