#include "simulator/tester/hardware.h"

namespace sim {
namespace {

/// Its slow clock takes four entries a point, and its fast clock counts from 0.
Hardware Pipelined(Family family, double full_scale_volts)
{
    return {.family = family,
            .drive = {14, full_scale_volts},
            .drive_monitor_volts = full_scale_volts,
            .fast_clock = {.count_base = -1},
            .slow_clock = {.entries_per_point = 4}};
}

Hardware Full_Size(Family family, double full_scale_volts)
{
    return {.family = family, .drive = {16, full_scale_volts}, .adc_bits = 18};
}

Hardware Product_FE65(uint16_t version)
{
    Hardware hardware{.family = Family::F80, .drive = {12, version < 7 ? 10 : 10.091}};
    if (version < 6) {
        hardware.first_compensation = {{16, 0.455}, 50e6};
        hardware.second_compensation = {{16, 0.455}, 500e3};
    }
    return hardware;
}

Hardware Product_FE6C(uint16_t version)
{
    Hardware hardware = Full_Size(version == 0 ? Family::F100 : Family::F101_To_103, version < 6 ? 10 : 10.091);
    if (version >= 1 && version < 4)
        hardware.first_compensation = {{16, 0.455}, 50e6};
    return hardware;
}

} // namespace

Hardware Hardware_Of(uint16_t product, uint16_t version)
{
    switch (product) {
    case 0xFE01:
        return {.family = Family::F120, .drive = {12, 9.87}};
    case 0xFE02:
        return {.family = Family::F110, .drive = {12, 20}, .drive_monitor_volts = 20};
    case 0xFE64:
        return {.family = Family::F90, .drive = {12, 10.5}, .adc_bits = 14};
    case 0xFE65:
        return Product_FE65(version);
    case 0xFE66:
        return {.family = Family::F70, .drive = {12, 20}, .drive_monitor_volts = 20};
    case 0xFE67:
        return Pipelined(Family::F50, -10);
    case 0xFE68:
        return Pipelined(Family::F60, -10);
    case 0xFE69:
        return Pipelined(Family::F51, 100);
    case 0xFE6A:
        return {.family = Family::F45, .drive = {12, 10}};
    case 0xFE6B:
        return {.family = Family::F46, .drive = {12, 10}};
    case 0xFE6C:
        return Product_FE6C(version);
    case 0xFE6D:
        return Full_Size(Family::F48, 10.091);
    default:
        return Full_Size(Family::F101_To_103, 10.091);
    }
}

} // namespace sim
