#include "measurement/drive_code.h"

#include <cmath>

#include "tester/models.h"

namespace qmb {

int32_t Unity_Voltage_Scale(const Tester_Converter& dac)
{
    return (1 << dac.DAC_Bits) - 1;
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

} // namespace qmb
