// The magnetic-field board (FLX DAC): eight channels with a DAC and a relay each, and one ADC that reads them back.
#pragma once

#include <cstdint>

#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

// The last setting that Set_Voltage_on_I2C_DAC accepted.
inline double Last_I2C_DAC_Volts = 0.0;
inline uint32_t Last_I2C_DAC_Channel = 0;
inline const Load_State Field_Board_State{Last_I2C_DAC_Volts, Last_I2C_DAC_Channel};
inline const Tester_State Field_Board_Setting{Last_I2C_DAC_Volts, Last_I2C_DAC_Channel};

/// Does not change Last_I2C_DAC_Volts. False too when the channel has no DAC.
bool Set_I2C_DAC_Voltage(double volts, uint32_t channel);

/// At a tester's selection: every channel at 0 V, with its relay closed and the ADC set up.
void Reset_Field_Board();
/// At unload: every channel at 0 V, with its relay open.
void Switch_Field_Board_Off();

} // namespace qmb
