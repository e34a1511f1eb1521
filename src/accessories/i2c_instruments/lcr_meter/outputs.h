// The LCR meter's two voltage outputs with their switches, its pulse and its ADC.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb::lcr {

/// Named after the controller's commands that work them.
enum class Switch : uint8_t { C5 = 0xC5, C6 = 0xC6, C7 = 0xC7 };

/// C7 is on only while C5 is: setting C7 sets C5 first, and clearing C5 clears C7 first.
Error::Code Set_Switch(Switch which, bool on);

Error::Code Set_Up_DAC(uint8_t reference);
Error::Code Set_Up_ADC();

// Each takes its inputs from the record and leaves its results there.
Error::Code Set_Vout1();
Error::Code Set_Vout2();
Error::Code Pulse();
Error::Code Read_ADC();

} // namespace qmb::lcr
