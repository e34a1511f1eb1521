#include "simulator/tester/sense_path.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace sim {
namespace {

constexpr double pF = 1e-12;

/// A relay and the value that it switches in.
struct Relay {
    uint32_t bit;
    double value;
};

double Sum_Of_Closed(uint32_t word, std::initializer_list<Relay> relays)
{
    double sum = 0;
    for (const Relay& relay : relays)
        if ((word & relay.bit) != 0)
            sum += relay.value;
    return sum;
}

/// Families 48 and 100 to 103: two decades of resistors set the gain, and 50 megohms always lie across the first.
Sense_Path Resistor_Ladder_Path(Family family, uint32_t range, uint32_t option)
{
    Sense_Path path{.connected = (option & 0x3) != 0, .through_tia = (option & 0x1) != 0};
    const bool has_10_pF = family != Family::F48 && family != Family::F100;
    path.farads = pF * (Sum_Of_Closed(range, {{0x40, 500}, {0x20, 4700}}) +
                        (has_10_pF ? 10 + Sum_Of_Closed(range, {{0x08, 50}}) : 50));
    path.tia_ohms = 1 / (1 / 50e6 + Sum_Of_Closed(range, {{0x80, 1 / 5e6},
                                                          {0x100, 1 / 5e5},
                                                          {0x200, 1 / 5e4},
                                                          {0x400, 1 / 5e3},
                                                          {0x800, 1 / 500.0},
                                                          {0x1000, 1 / 50.0}}));
    path.tia_gain =
        path.tia_ohms *
        Sum_Of_Closed(
            range, {{0x2000, 1 / 5e6}, {0x4000, 1 / 5e5}, {0x8000, 1 / 5e4}, {0x10000, 1 / 5e3}, {0x20000, 1 / 500.0}});
    return path;
}

Sense_Path Fast_Path(Family family, uint32_t range, uint32_t option)
{
    // Into its small capacitor, family 100's middle stage falls short of a tenth.
    const bool large_capacitor = (range & 0x10) != 0;
    const double middle_gain = family == Family::F100 && !large_capacitor ? 0.09188 : 0.1;
    return {.fast = true,
            .through_tia = (option & 0x4) != 0,
            .tia_gain = Sum_Of_Closed(range, {{4, 1}, {2, middle_gain}, {1, 0.01}}),
            .farads = pF * (large_capacitor ? 4750 : 50)};
}

Sense_Path Path_Of_Family_45(double unit_farads, double third_element, uint32_t range)
{
    return {.through_tia = (range & 0x80) != 0,
            .tia_gain = Sum_Of_Closed(range, {{1, 0.1}, {2, 0.01}, {4, 0.001}}),
            .farads = unit_farads * (1 + Sum_Of_Closed(range, {{0x08, 10}, {0x10, third_element}}))};
}

Sense_Path Path_Of_Family_80(uint8_t relays)
{
    return {.through_tia = (relays & 0x04) != 0,
            .tia_gain = Sum_Of_Closed(relays, {{0x20, 1}, {0x10, 0.1}, {0x08, 0.01}}),
            .farads = pF * (100 + Sum_Of_Closed(relays, {{0x40, 4700}}))};
}

Sense_Path Path_By_Level(double farads, const std::vector<double>& gains, size_t level)
{
    return {.through_tia = true, .tia_gain = gains[std::min(level, gains.size() - 1)], .farads = farads};
}

} // namespace

Sense_Path Switch_Sense_Path(const Hardware& hardware, const Task& task)
{
    switch (hardware.family) {
    case Family::F45:
        return Path_Of_Family_45(100 * pF, 47, Mirror_Bytes(task.range_word));
    case Family::F46:
        return Path_Of_Family_45(10 * pF, 100, Mirror_Bytes(task.range_word));
    case Family::F50:
    case Family::F60:
        return {.farads = pF * (task.level_byte == 0 ? 50 : 1050)};
    case Family::F51:
        return {.farads = pF * (task.level_byte == 0 ? 100 : 1100)};
    case Family::F70:
        return Path_By_Level(4700 * pF, {50, 10, 1, 0.1, 0.005}, task.level_byte);
    case Family::F80:
    case Family::F90:
        return Path_Of_Family_80(task.level_byte);
    case Family::F110:
    case Family::F120:
        return Path_By_Level(1100 * pF, {11.015453, 1.001405, 0.1}, task.level_byte);
    default:
        return (task.option_word & 0xC) != 0 ? Fast_Path(hardware.family, task.range_word, task.option_word)
                                             : Resistor_Ladder_Path(hardware.family, task.range_word, task.option_word);
    }
}

} // namespace sim
