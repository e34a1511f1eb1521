// The 8876 matrix board: relays that switch the sample lines, and two DACs.
#pragma once

namespace qmb {

void Reset_KVT_8876_Matrix_Board();

} // namespace qmb
