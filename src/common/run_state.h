// How the current run is set up: what the tasks and the family routines below them tell each other.
#pragma once

#include <cstdint>

#include "common/load_state.h"

namespace qmb {

/// The values of a request's Task_Code, and the codes under which the library reads its own passes back.
namespace Task {
enum Code : int32_t {
    Hysteresis = 130,
    Leakage = 140,
    DC_Bias = 141,
    Single_Point = 142,
    Waveform = 148,
    Pulse = 153, ///< C/V runs under this code too.
    Compensation = 170,
    Reference_Pass = 190,
    Multipass_Measurement = 200,
    Multipass_Reference = 210,
    Impedance = 220,
};
} // namespace Task

// Written by the hysteresis table builders, by every measured task on a full-size tester, by the header set-ups of
// families 48 and 100 to 103 and by the low-resistance range configuration of families 100 to 103, which always puts
// the normal mode back. The mode is switched only by Switch_Waveform_Mode, which moves Previous_Fast_Mode with it.
// Three writers clear Fast_Waveform_Mode alone through Clear_Waveform_Mode and leave Previous_Fast_Mode, for the
// reason that it gives: the header set-up of family 48, the read of the CSense offsets, and the tester selection
// (Allocate_Task_Buffers).
inline bool Fast_Waveform_Mode = false; ///< Also chooses between a model's fast and normal record.
inline bool Previous_Fast_Mode = false;
inline bool Long_Acquisition = false;

// Written by the header set-ups of families 48 and 100 to 103: what the last header was for. The gain table that the
// host is shown depends on it.
inline int32_t Header_Task_Code = 0;
inline int32_t Header_Level = 0;
inline const Load_State Header_State{Header_Task_Code, Header_Level};

// Written by the family set-ups.
inline bool TIA_Mode = false;       ///< The run measures through the transimpedance path, not the integrator.
inline int32_t Charge_Polarity = 1; ///< -1 through the transimpedance path.
inline bool Minimum_Level_Imposed = false;
inline int32_t Minimum_Amplification_Level = 0;

/// Written by the clock query and by the pulse and C/V tasks.
inline bool Fast_Clock_Selected = false;
/// Written by the tasks: a leakage run in the LCR-meter mode is under way.
inline bool Leakage_LCR_Mode = false;

// Written by the compensation loop; cleared when the waveform mode changes.
inline int32_t Compensation_DAC_1_Value = 0;
inline int32_t Compensation_DAC_2_Value = 0;

inline const Load_State Run_State{Fast_Waveform_Mode,
                                  Previous_Fast_Mode,
                                  Long_Acquisition,
                                  TIA_Mode,
                                  Charge_Polarity,
                                  Minimum_Level_Imposed,
                                  Minimum_Amplification_Level,
                                  Fast_Clock_Selected,
                                  Leakage_LCR_Mode,
                                  Compensation_DAC_1_Value,
                                  Compensation_DAC_2_Value};

/// A DC bias or waveform started through the coded entry is running. Written by that entry and by Cancel_Measurement.
inline bool Output_Active = false;
/// The tester was sent an output, by whichever export, and neither a cancel nor a measurement has ended it since.
inline bool Output_Started = false;
inline const Load_State Output_State{Output_Active, Output_Started};

} // namespace qmb
