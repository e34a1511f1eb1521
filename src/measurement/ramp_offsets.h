// Measures the offset that each amplification level's return path adds to the drive.
#pragma once

namespace qmb {

/// Fills Ramp_Offset_Table, which must be clear, and sets Ramp_Offset_Excessive. A level that could not be measured
/// keeps its 0, and a stop ends the levels that remain.
void Measure_Ramp_Offsets();

} // namespace qmb
