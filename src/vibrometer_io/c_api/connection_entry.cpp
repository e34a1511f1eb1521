/*
 * Holds a connection's controller together with what has been learned through it, filling each
 * cache on first use.
 */
#include "vibrometer_io/c_api/connection_entry.h"

namespace Vibrometer::IO {

ConnectionEntry::ConnectionEntry(Controller controller)
    : controller_(std::make_shared<Controller>(std::move(controller))), devices_(*controller_)
{
}

const SupportedCommands& ConnectionEntry::GetSupportedCommands(DeviceAddress device)
{
    auto found = supportedCommands_.find(device);
    // The entry is added only after the read has succeeded, so a failed read is tried again next
    // time.
    if (found == supportedCommands_.end())
        found = supportedCommands_.emplace(device, ReadSupportedCommands(*controller_, device)).first;
    return found->second;
}

ItemList& ConnectionEntry::FindOrCreateItemList(DeviceAddress device, DeviceCommand command)
{
    // An existing list is returned untouched, and std::map keeps references to it valid as others
    // are added.
    return itemLists_.try_emplace({device, command}, *controller_, device, command).first->second;
}

ChannelActivation& ConnectionEntry::GetChannelActivation()
{
    return channelActivation_ ? *channelActivation_ : channelActivation_.emplace(*controller_);
}

HandleRegistry<ConnectionEntry>& ConnectionRegistry()
{
    static HandleRegistry<ConnectionEntry> registry;
    return registry;
}

} // namespace Vibrometer::IO
