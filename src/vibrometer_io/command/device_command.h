// How a command is addressed inside a controller. The enumerations name what the library itself uses; the host may
// pass any other number.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace Vibrometer::IO {

enum class CommandType : uint8_t {
    GetValueList = 1, ///< The values that a command can take.
    GetDevInfo = 2,   ///< What the device says about the command, such as the values available now.
    Get = 3,
    Set = 4,
};

enum class DeviceType : uint32_t {
    Controller = 1,
    SensorHead = 2,
    VelocityDecoder = 7,
    DisplacementDecoder = 9,
    DataAcquisition = 18,
    AccelerationDecoder = 22,
};

/// Devices of one type are numbered from 0. Each half travels as its low byte.
struct DeviceAddress {
    DeviceType type;
    uint32_t number = 0;

    auto operator<=>(const DeviceAddress&) const = default;
};

enum class DeviceCommand : uint16_t {
    Name = 6,
    DeviceList = 32,
    SupportedCommands = 34,
    DaqMode = 86,
    DaqDataFormat = 592,
    OutputActive = 796,
    DaqOverTcp = 816,
    DaqActiveChannels = 978,
};

/// The command's number in decimal, as failure texts name it.
inline std::string ToString(DeviceCommand command)
{
    return std::to_string(static_cast<unsigned>(command));
}

/// Selects the aspect of a command that is meant.
enum class MiscellaneousTag : uint16_t {
    Value = 1,
};

} // namespace Vibrometer::IO
