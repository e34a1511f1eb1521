// The Q9315X multiplexer.
#pragma once

namespace qmb {

/// Opens all its relays.
void Reset_KVT_Q9315X_Mux();

} // namespace qmb
