#pragma once

#include "vibrometer_io/acquisition/channel_activation.h"
#include "vibrometer_io/c_api/handle_registry.h"
#include "vibrometer_io/command/controller.h"
#include "vibrometer_io/command/device_list.h"
#include "vibrometer_io/command/item_list.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace Vibrometer::IO {

/// What stands behind a communication handle: the connection, and the answers that are asked for only once.
class ConnectionEntry {
public:
    /// Reads the device list.
    explicit ConnectionEntry(Controller controller);

    Controller& GetController() const { return *controller_; }
    /// For an acquisition, which keeps the connection open if the host closes the communication first.
    std::shared_ptr<Controller> ShareController() const { return controller_; }

    const DeviceList& GetDeviceList() const { return devices_; }
    const SupportedCommands& GetSupportedCommands(DeviceAddress device);
    ItemList& FindOrCreateItemList(DeviceAddress device, DeviceCommand command);
    ChannelActivation& GetChannelActivation();

private:
    std::shared_ptr<Controller> controller_;
    DeviceList devices_;
    std::map<DeviceAddress, SupportedCommands> supportedCommands_;
    std::map<std::pair<DeviceAddress, DeviceCommand>, ItemList> itemLists_;
    std::optional<ChannelActivation> channelActivation_;
};

/// Connections left open are closed at unload. That waits for nothing, so it is safe under the loader lock.
HandleRegistry<ConnectionEntry>& ConnectionRegistry();

inline ConnectionEntry& FindConnection(int32_t handle)
{
    return ConnectionRegistry().Find(handle);
}

} // namespace Vibrometer::IO
