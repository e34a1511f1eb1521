// What a controller has: its devices, and the commands of each.
#pragma once

#include "vibrometer_io/command/controller.h"

#include <cstdint>
#include <vector>

namespace Vibrometer::IO {

class DeviceList {
public:
    explicit DeviceList(Controller& controller);

    bool Contains(DeviceAddress device) const;

private:
    std::vector<int16_t> types_; ///< One entry for each installed device.
};

/// The controller lists signed 16-bit numbers, so a command above 32767 is never found.
using SupportedCommands = std::vector<int32_t>;

SupportedCommands ReadSupportedCommands(Controller& controller, DeviceAddress device);
bool ContainsCommand(const SupportedCommands& commands, int32_t command);

inline bool ContainsCommand(const SupportedCommands& commands, DeviceCommand command)
{
    return ContainsCommand(commands, static_cast<int32_t>(command));
}

} // namespace Vibrometer::IO
