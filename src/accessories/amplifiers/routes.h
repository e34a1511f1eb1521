// Connects the sample to the external amplifier of a channel, and releases it again.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb {

/// Routes 1 and 2 lead to an amplifier each. This one has no range record of its own.
inline constexpr int32_t Auxiliary_Route = 3;

/// Error::None when the route is ready, the interface's own code for a fault that it names, otherwise `when_faulty`.
Error::Code Read_Amplifier_Route_Status(int32_t channel, Error::Code when_faulty);

// Both give the route's status afterwards, Error::HVI_Configuration_Fault standing for a fault without a name.
/// The two levels above the tester's highest switch the board's attenuators in.
Error::Code Select_Amplifier_Route(int32_t channel, int32_t route, int32_t level);
Error::Code Select_Amplifier_DC_Route(int32_t channel, int32_t route);

/// A selection was begun on the channel, and no idle has succeeded since.
bool Is_Route_Selected(int32_t channel);

/// False when the board could not be told.
bool Idle_Amplifier_Channel(int32_t channel);
/// At unload: opens what the route control, or an idle that failed, has left closed.
void Idle_Selected_Routes();
/// Asks both channels afresh what is on them, as is needed when another tester has been selected.
void Idle_All_Amplifier_Channels();

} // namespace qmb
