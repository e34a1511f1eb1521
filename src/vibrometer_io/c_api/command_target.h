#pragma once

#include "vibrometer_io/c_api/connection_entry.h"

#include <cstdint>

namespace Vibrometer::IO {

inline DeviceAddress HostDevice(int32_t type, int32_t number)
{
    return {static_cast<DeviceType>(type), static_cast<uint32_t>(number)};
}

/// The four numbers by which the host names a command. The handle is looked up only when it is used, so that an
/// export can check its pointers first.
struct CommandTarget {
    CommandTarget(int32_t handle, int32_t deviceType, int32_t deviceNumber, int32_t commandNumber)
        : communication(handle), device(HostDevice(deviceType, deviceNumber)),
          command(static_cast<DeviceCommand>(commandNumber))
    {
    }

    Controller& GetController() const { return FindConnection(communication).GetController(); }
    ItemList& GetItemList() const { return FindConnection(communication).FindOrCreateItemList(device, command); }

    int32_t communication;
    DeviceAddress device;
    DeviceCommand command;
};

} // namespace Vibrometer::IO
