// The 5532 signal generator: three DACs, their relays, an ADC and a frequency counter.
#pragma once

namespace qmb {

void Reset_KVT_5532_SigGen();

} // namespace qmb
