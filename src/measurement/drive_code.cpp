#include "measurement/drive_code.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/drive_offset.h"
#include "tester/calibration.h"
#include "tester/models.h"

namespace qmb {

int32_t Largest_Code(const Tester_Converter& dac)
{
    return (1 << (dac.DAC_Bits - 1)) - 1;
}

int32_t Unity_Voltage_Scale(const Tester_Converter& dac)
{
    return (1 << dac.DAC_Bits) - 1;
}

uint32_t DAC_Field(const Tester_Converter& dac, int64_t code)
{
    return (static_cast<uint32_t>(code) ^ dac.DAC_XOR) & dac.DAC_Mask;
}

Drive_Converter::Drive_Converter(const Tester_Converter& dac, int32_t voltage_scale)
    : dac_(dac), voltage_scale_(voltage_scale),
      unit_(std::trunc(static_cast<double>(Unity_Voltage_Scale(dac)) * dac.DAC_Full_Scale_mV / dac.Full_Scale_mV))
{
}

Drive_Converter Drive_Converter::For_Measurement(int32_t voltage_scale)
{
    return {Selected_Capabilities().Drive, voltage_scale};
}

Drive_Converter Drive_Converter::For_Output(int32_t voltage_scale)
{
    return {Selected_Capabilities().Output, voltage_scale};
}

int32_t Drive_Converter::Code(int32_t voltage, int64_t offset)
{
    return Within_Limit(std::trunc(voltage * voltage_scale_ / unit_) + static_cast<double>(offset),
                        Error::Voltage_Conversion);
}

int32_t Drive_Converter::Corrected(int32_t code)
{
    const int32_t corrected = Within_Limit(static_cast<double>(Drive_DAC_Correction.Factor() * code - Drive_Offset),
                                           Error::Corrected_Voltage_Too_High);
    largest_ = std::max(largest_, std::abs(corrected));
    return corrected;
}

int32_t Drive_Converter::Within_Limit(double code, Error::Code refusal)
{
    if (std::abs(code) <= Largest_Code(dac_))
        return static_cast<int32_t>(code);
    if (refusal_ == Error::None)
        refusal_ = refusal;
    return 0;
}

} // namespace qmb
