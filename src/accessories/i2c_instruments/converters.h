// The instruments' 16-bit DACs and ADCs: their calibration, and what the chips are told.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "tester/i2c.h"

namespace qmb {

/// The instruments without a range code of their own answer with that of the current source's second bias DAC.
inline constexpr Error::Code DAC_Out_Of_Range = Error::Current_Source_FBias_2;

enum class DAC_Coding { Either_Sign, Unsigned };

/// Nothing for volts beyond the limit or not finite, for a blank calibration, and for a code that the DAC cannot hold.
std::optional<uint16_t> DAC_Code(double volts, const Instrument_DAC_Calibration& calibration,
                                 DAC_Coding coding = DAC_Coding::Either_Sign);
double ADC_Volts(int32_t counts, const Instrument_ADC_Calibration& calibration);

/// What follows a chip's address in a write to it.
using Chip_Message = std::vector<uint8_t>;

namespace DAC_Chip {

inline constexpr I2C_Address Address = 0x1E;

enum Channel : uint8_t { A = 24, B = 25 };

Chip_Message Set(Channel channel, uint16_t code);
/// 1 switches the chip's own reference on.
Chip_Message Set_Up(uint8_t reference = 1);

} // namespace DAC_Chip

namespace ADC_Chip {

inline constexpr I2C_Address Address = 0x90;
inline constexpr uint8_t Result_Size = 2;

Chip_Message Set_Up();
Chip_Message Point_At_Result();

} // namespace ADC_Chip
} // namespace qmb
