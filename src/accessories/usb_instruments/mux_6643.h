// The 6643 multiplexers, up to eight of them.
#pragma once

namespace qmb {

/// Gives each attached multiplexer a record, reads its status and texts and opens its relays.
void Reset_KVT_6643_Muxes();

} // namespace qmb
