/*
 * Converts between volts and 16-bit converter codes and builds the byte messages for the chips.
 * Nothing here touches the bus: callers send the messages themselves.
 */
#include "accessories/i2c_instruments/converters.h"

#include <algorithm>
#include <cmath>

#include "common/bytes.h"

namespace qmb {

std::optional<uint16_t> DAC_Code(double volts, const Instrument_DAC_Calibration& calibration, DAC_Coding coding)
{
    if (calibration.Gain == 0 || calibration.Limit < 0 || !std::isfinite(volts))
        return {};

    const auto code_of = [&](double millivolts) {
        // Gain is in nanovolts per code, Offset and Limit in millivolts. With a gain of 308227 and
        // an offset of -10100, 0 V gives 10100 * 1e6 / 308227, cut to 32768.
        return std::trunc((millivolts - calibration.Offset) * 1e6 / calibration.Gain);
    };
    const double code = code_of(volts * 1000);
    // A negative gain turns the two ends around, hence the sorting.
    const auto [lowest, highest] = std::minmax({code_of(-calibration.Limit), code_of(calibration.Limit)});
    const double lowest_held = coding == DAC_Coding::Unsigned ? 0 : INT16_MIN;
    if (code < std::max(lowest, lowest_held) || code > std::min<double>(highest, UINT16_MAX))
        return {};
    // The step through int32_t keeps negative codes defined: -1 becomes 0xFFFF, whereas a negative
    // double may not be converted to an unsigned type directly.
    return static_cast<uint16_t>(static_cast<int32_t>(code));
}

double ADC_Volts(int32_t counts, const Instrument_ADC_Calibration& calibration)
{
    return static_cast<double>(counts) * calibration.Gain / 1e9 + calibration.Offset / 1000.0;
}

Chip_Message DAC_Chip::Set(Channel channel, uint16_t code)
{
    return {channel, Byte_Of(code, 1), Byte_Of(code, 0)};
}

Chip_Message DAC_Chip::Set_Up(uint8_t reference)
{
    constexpr uint8_t reference_register = 0x38;
    return {reference_register, 0, reference};
}

Chip_Message ADC_Chip::Set_Up()
{
    constexpr uint8_t configuration_register = 1;
    return {configuration_register, 0x00, 0x80};
}

Chip_Message ADC_Chip::Point_At_Result()
{
    constexpr uint8_t result_register = 0;
    return {result_register};
}

} // namespace qmb
