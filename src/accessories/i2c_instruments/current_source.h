// The CS7.3 current source: limit, bias and output DACs, four ADC channels and two drives that exclude each other.
#pragma once

namespace qmb {

/// Forgets the source that was known, and reads identity and calibration of the one that is attached.
void Identify_KVT_Current_Source();
/// Disconnects both drives of an identified source, zeroes its outputs and sets its default limits.
void Reset_KVT_Current_Source();

} // namespace qmb
