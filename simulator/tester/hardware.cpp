#include "simulator/tester/hardware.h"

namespace sim {
namespace {

Hardware Basic(Family family, DAC drive, int adc_bits, uint32_t integrator_bit)
{
    return {.family = family,
            .drive = drive,
            .adc_bits = adc_bits,
            .drive_monitor_volts = drive.full_scale_volts,
            .integrator_bit = integrator_bit,
            .reset_ohms = 5000,
            .first_compensation = {{16, 5}, 500e6},
            .second_compensation = {{16, 5}, 5e6}};
}

} // namespace

Hardware Hardware_Of(uint16_t product, uint16_t version)
{
    switch (product) {
    case 0xFE01:
        return Basic(Family::F120, {12, 9.87}, 12, 0x1000);
    default:
        return Basic(version == 0 ? Family::F100 : Family::F101_To_103, {16, 10.091}, 18, 0x10000);
    }
}

} // namespace sim
