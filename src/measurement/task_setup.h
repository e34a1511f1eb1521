// What a tester keeps from one task to the next: its signal path and its compensation DACs.
#pragma once

#include <cstdint>
#include <optional>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "common/load_state.h"
#include "tester/task_header.h"

namespace qmb {

inline constexpr int32_t Default_Amplification_Level = 1;
/// The level of the previous run, kept from one call to the next. A run compares its own level with it: the
/// compensation loads its DACs afresh for another level, and the level search tells by it which way it is going. The
/// search, and a hysteresis that starts its search (Start_Search_At), write it before a run; a task that remembers its
/// level writes the level reached at its end.
inline int32_t Last_Amplification_Level = Default_Amplification_Level;
inline const Load_State Amplification_State{Last_Amplification_Level};

/// Readies the task layer for a newly selected tester, and recalls its calibration. Unload undoes it.
void Allocate_Task_Buffers();
/// False before the first selection, when a task is refused with Error::Generic.
bool Task_Buffers_Allocated();

// The family set-ups of tester/dispatch.h, on the header of the next task. They return what went wrong.
Header_Setup Run_Task_Header_Setup(Tester_Request_Block& request, const Run_Shape& run);
Error::Code Run_Task_Options_Setup(Tester_Request_Block& request, int32_t header_mode);
std::optional<Header_Setup> Run_Task_Range_Config(Tester_Request_Block& request);

// Each gives Error::Download_Failed when the tester did not get its setting.
Error::Code Set_Compensation_DAC_1(int32_t value);
Error::Code Set_Compensation_DAC_2(int32_t value);
/// Both DACs, from the model's defaults for that level or the nearest one. Does nothing before the first selection.
Error::Code Load_Compensation_DAC_Defaults(int32_t level);

} // namespace qmb
