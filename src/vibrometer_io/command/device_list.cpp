#include "vibrometer_io/command/device_list.h"

#include <algorithm>
#include <utility>

namespace Vibrometer::IO {

DeviceList::DeviceList(Controller& controller)
    : types_(controller.Get<std::vector<int16_t>>({DeviceType::Controller}, DeviceCommand::DeviceList))
{
}

bool DeviceList::Contains(DeviceAddress device) const
{
    return std::cmp_less(device.number, std::ranges::count(types_, static_cast<int32_t>(device.type)));
}

SupportedCommands ReadSupportedCommands(Controller& controller, DeviceAddress device)
{
    const auto commands = controller.Get<std::vector<int16_t>>(device, DeviceCommand::SupportedCommands);
    return {commands.begin(), commands.end()};
}

bool ContainsCommand(const SupportedCommands& commands, int32_t command)
{
    return std::ranges::find(commands, command) != commands.end();
}

} // namespace Vibrometer::IO
