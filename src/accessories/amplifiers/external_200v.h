// The external 200 V amplifier, whose gain is set through an I/O expander.
#pragma once

#include <cstdint>

#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

inline bool External_200_V_Amp_Present = false;
inline const Load_State External_200_V_State{External_200_V_Amp_Present};
inline const Tester_State External_200_V_Presence{External_200_V_Amp_Present};

/// Leaves it, if it is there, with no gain selected.
void Reset_External_200_V_Amplifier();
/// The body of Set_External_200_V_Gain.
bool Select_External_Amp_Gain(int32_t gain);

} // namespace qmb
