// The full-size testers run short waveforms through a second, fast signal path with a record of its own.
#pragma once

#include <cstdint>

namespace qmb {

/// 50 ms. Beyond it the small sense elements drift too much.
inline constexpr int64_t Long_Run_Length = 5'000'000;

/// Sets Fast_Waveform_Mode. A change also drops the compensation, which was trimmed on the other path.
void Switch_Waveform_Mode(bool fast);

/// Puts Fast_Waveform_Mode back to normal without a switch: Previous_Fast_Mode keeps the mode that the last run was
/// built for. The read-back still takes that mode's sense calibration, and the next run drops the compensation only
/// if it is built for the other mode.
void Clear_Waveform_Mode();

/// Whether a full-size tester's set-up will put a run of this length (points x period, in 10 ns) on the fast path.
bool Is_Fast_Run(int32_t task_code, int64_t length);

/// Chooses Fast_Waveform_Mode and Long_Acquisition for a sweep of this length.
void Choose_Waveform_Mode(int64_t length);

} // namespace qmb
