// Which channels a controller offers, and which of them it streams.
#pragma once

#include "vibrometer_io/acquisition/channel.h"
#include "vibrometer_io/command/controller.h"
#include "vibrometer_io/command/device_list.h"

#include <map>
#include <vector>

namespace Vibrometer::IO {

/// The channels of a controller that has the DaqActiveChannels command. The Controller must outlive this.
class ChannelActivation {
public:
    /// Reads the channel types on offer.
    explicit ChannelActivation(Controller& controller);

    const std::vector<ChannelType>& GetAvailableTypes() const { return availableTypes_; }
    bool IsTypeAvailable(ChannelType type) const;

    /// Whether the channel exists, and is active or could be made so without disabling another.
    bool IsChannelAvailable(const Channel& channel);

    void DisableAllChannels();

    // The rest throw InvalidArgument for a type that is not on offer.

    std::vector<int32_t> GetActiveChannels(ChannelType type) const;
    bool IsChannelEnabled(const Channel& channel) const;
    void EnableChannel(const Channel& channel);
    void DisableChannel(const Channel& channel);

    /// How many channels of the type exist. The controller is asked once.
    int16_t GetMaxChannelCount(ChannelType type);

private:
    MiscellaneousTag CheckChannelType(ChannelType type) const;
    void SetActiveChannels(ChannelType type, const std::vector<int32_t>& numbers);
    int16_t QueryDevInfo(ChannelType type) const;

    Controller* controller_;
    std::vector<ChannelType> availableTypes_;
    std::map<ChannelType, int16_t> channelCounts_;
};

/// Every frame of an REV-500's stream has it, whichever channels are chosen: 1 in a received frame, 0 in one that
/// stands for a lost packet.
constexpr Channel ReceivedMark{ChannelType::Received, 0};

/// The channels in the stream of an REV-500, with or without the DaqActiveChannels command.
std::vector<Channel> DetermineActiveChannels(Controller& controller);

/// The types of which any channel is active, on a controller that has the DaqActiveChannels command.
std::vector<ChannelType> DetermineActiveChannelTypes(Controller& controller);

/// Whether an REV-500 without the DaqActiveChannels command offers the type.
bool IsChannelTypeAvailable(const DeviceList& devices, ChannelType type);

} // namespace Vibrometer::IO
