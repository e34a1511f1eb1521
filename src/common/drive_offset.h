// The offset that a level's return path adds to the drive, and what is subtracted to cancel it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/host_options.h"
#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

/// In drive codes, by amplification level. Cleared by a tester selection, written by Measure_Ramp_Offsets.
inline std::array<int32_t, 11> Ramp_Offset_Table{};
inline bool Ramp_Offset_Excessive = false;

/// Subtracted from every drive code. Written by the coded entry's pre-check and by the family set-ups.
inline int32_t Drive_Offset = 0;
/// Drive_Offset as it was when an output started; cancelling the output puts it back.
inline int32_t Saved_Drive_Offset = 0;

inline const Load_State Drive_Offset_State{Ramp_Offset_Table, Ramp_Offset_Excessive, Drive_Offset, Saved_Drive_Offset};
inline const Tester_State Drive_Offset_Of_Tester{Ramp_Offset_Table, Ramp_Offset_Excessive, Drive_Offset,
                                                 Saved_Drive_Offset};

/// Takes Drive_Offset from the table, the nearest entry for a level outside it, or 0 with the compensation off.
inline void Select_Drive_Offset(int32_t level)
{
    constexpr auto last = static_cast<int32_t>(Ramp_Offset_Table.size() - 1);
    Drive_Offset = Drive_Offset_Compensation ? Ramp_Offset_Table[std::clamp(level, 0, last)] : 0;
}

} // namespace qmb
