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

// The route record, in each tester's record (tester/tester_record.h): for each channel, the board that a selection
// was begun on and the path it took.
// Every selection writes its entry before its first byte, and only an idle that succeeds takes it out again, so
// the record holds every route that the library may have left closed, until one of the idles below opens it.

/// The selected tester's channel is on the route record.
bool Is_Route_Selected(int32_t channel);

/// The board types that have routes to open. The interface is on channel 1 only.
bool Is_Routed_Type(int32_t channel, int32_t type);

/// False when the board could not be told. A channel on the record whose board cannot tell its type now is told as its
/// selection found it.
bool Idle_Amplifier_Channel(int32_t channel);
/// At unload: opens every route on the record, on whichever tester it is. What cannot be opened stays on it.
void Idle_Selected_Routes();
/// At a tester's selection, once the path to the boards is chosen: opens every route on the record, then every
/// closed route of a board that either channel of the selected tester reports.
void Idle_All_Amplifier_Channels();

} // namespace qmb
