/*
 * Keeps the usable devices in ascending order, so that a subscript is the host's position. Lookups
 * use the list as last built, whereas the counts look at the devices afresh.
 */
#include "driver/index_map.h"

#include <algorithm>
#include <vector>

#include "common/load_state.h"

namespace qmb {
namespace {

std::vector<Device_Index> Tester_Index_Map;
const Load_State State{Tester_Index_Map};

std::vector<Device_Index> Usable_Devices()
{
    std::vector<Device_Index> usable;
    for (Device_Index device = 0; device < Count_Listable_Testers(); ++device)
        if (Tester_Usable(device))
            usable.push_back(device);
    return usable;
}

} // namespace

size_t Count_Listable_Testers()
{
    return std::min<size_t>(Tester_Device_Count(), QMB_MAX_TESTERS);
}

size_t Count_Usable_Testers()
{
    return Usable_Devices().size();
}

void Build_Tester_Index_Map()
{
    Tester_Index_Map = Usable_Devices();
    // Keeps position 0 valid without a usable tester, so that device 0 can still be selected or
    // flashed.
    if (Tester_Index_Map.empty())
        Tester_Index_Map.push_back(0);
}

std::optional<Device_Index> Device_At_Position(int32_t position)
{
    if (position < 0 || position >= std::ssize(Tester_Index_Map))
        return {};
    // With devices 0 and 2 usable, position 1 gives device 2.
    return Tester_Index_Map[position];
}

int32_t Position_Of_Device(Device_Index device)
{
    const auto found = std::ranges::find(Tester_Index_Map, device);
    return found == Tester_Index_Map.end() ? 0 : static_cast<int32_t>(found - Tester_Index_Map.begin());
}

} // namespace qmb
