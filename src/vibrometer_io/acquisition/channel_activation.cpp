/*
 * Finds out and changes which channels a controller streams, translating between its numeric tags
 * and the channel types. Where the DaqActiveChannels command exists, it serves for everything:
 * without a tag it lists the types on offer, and with one it reads or writes the channel numbers
 * of that type. Where it does not, the channels follow from the data format and from the decoder
 * that drives the output. Apart from the types on offer and the channel counts nothing is
 * remembered, so each question about active channels goes to the controller again.
 */
#include "vibrometer_io/acquisition/channel_activation.h"

#include "vibrometer_io/acquisition/daq_interface.h"
#include "vibrometer_io/command/communication_exception.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <stdexcept>

namespace Vibrometer::IO {
namespace {

using enum ChannelType;

constexpr DeviceCommand DaqActiveChannels = DeviceCommand::DaqActiveChannels;

/// All bits set. A list of nothing else means that no channel is active.
constexpr int16_t NoChannel = -1;

struct ChannelTag {
    MiscellaneousTag tag;
    ChannelType type;
};

// Searched in both directions, so each tag and each type may stand here once. Received has no row,
// because it cannot be switched.
constexpr ChannelTag ChannelTags[] = {
    {MiscellaneousTag{24}, OneBit},       {MiscellaneousTag{25}, Velocity}, {MiscellaneousTag{26}, Displacement},
    {MiscellaneousTag{27}, Acceleration}, {MiscellaneousTag{28}, NineBit},
};

struct Decoder {
    DeviceAddress device;
    ChannelType signal;
};

/// Every REV-500 has the first; the others are options.
constexpr Decoder Decoders[] = {
    {{DeviceType::VelocityDecoder}, Velocity},
    {{DeviceType::DisplacementDecoder}, Displacement},
    {{DeviceType::AccelerationDecoder}, Acceleration},
};

// A tag without a row makes the constructor of ChannelActivation throw, even if no channel of that
// type is active.
ChannelType TagToChannelType(MiscellaneousTag tag)
{
    const auto* row = std::ranges::find(ChannelTags, tag, &ChannelTag::tag);
    if (row == std::end(ChannelTags))
        throw std::logic_error("Cannot convert unknown miscellaneous tag to channel type.");
    return row->type;
}

MiscellaneousTag ChannelTypeToTag(ChannelType type)
{
    const auto* row = std::ranges::find(ChannelTags, type, &ChannelTag::type);
    if (row == std::end(ChannelTags))
        throw std::logic_error("Cannot convert unknown channel type to miscellaneous tag.");
    return row->tag;
}

std::vector<MiscellaneousTag> ReadAvailableTags(Controller& controller)
{
    std::vector<MiscellaneousTag> tags;
    for (const int16_t tag : controller.Get<std::vector<int16_t>>(DaqInterface, DaqActiveChannels))
        tags.push_back(static_cast<MiscellaneousTag>(tag));
    return tags;
}

std::vector<int32_t> ReadActiveNumbers(Controller& controller, MiscellaneousTag tag)
{
    const auto numbers = controller.Get<std::vector<int16_t>>(DaqInterface, DaqActiveChannels, tag);
    // Only a lone -1 stands for an empty list: {-1} gives no channels, {0, 2} gives both.
    if (numbers.size() == 1 && numbers.front() == NoChannel)
        return {};
    return {numbers.begin(), numbers.end()};
}

/// The decoder that drives the controller's signal output is the one whose signal is streamed.
const Decoder& FindActiveOutputDevice(Controller& controller)
{
    // The fallback depends on the order of the table, so the velocity decoder has to stay its
    // first entry.
    const Decoder& standard = Decoders[0];
    // The first decoder answers for all: if it has no OutputActive command, the output is taken as
    // fixed to velocity and the others are not asked.
    if (!ContainsCommand(ReadSupportedCommands(controller, standard.device), DeviceCommand::OutputActive))
        return standard;

    for (const Decoder& decoder : Decoders) {
        // The presence test comes first, so that a decoder which is not fitted is not sent a
        // command.
        if (DeviceList(controller).Contains(decoder.device) &&
            controller.Get<int16_t>(decoder.device, DeviceCommand::OutputActive) == 1)
            return decoder;
    }
    throw std::logic_error("Channel activation not able to find active output.");
}

std::vector<Channel> DetermineRev500ActiveChannels(Controller& controller)
{
    // Only the first entry varies, with the decoder at the output; the other three are the same
    // for each controller that takes this path.
    return {{FindActiveOutputDevice(controller).signal, 0}, {NineBit, 0}, ReceivedMark, {OneBit, 0}};
}

} // namespace

ChannelActivation::ChannelActivation(Controller& controller) : controller_(&controller)
{
    for (const MiscellaneousTag tag : ReadAvailableTags(controller))
        availableTypes_.push_back(TagToChannelType(tag));
}

bool ChannelActivation::IsTypeAvailable(ChannelType type) const
{
    return Contains(availableTypes_, type);
}

bool ChannelActivation::IsChannelAvailable(const Channel& channel)
{
    // Needed before the queries below, which throw for a type that is not on offer.
    if (!IsTypeAvailable(channel.type))
        return false;

    const int16_t count = GetMaxChannelCount(channel.type);
    const std::vector<int32_t> active = GetActiveChannels(channel.type);
    // The cast throws on a negative limit, which would otherwise turn into a huge size and let any
    // number of channels pass.
    const auto limit = boost::numeric_cast<size_t>(QueryDevInfo(channel.type));
    // With 4 channels, a limit of 2 and {0, 1} active, channel 1 is available because it is
    // already streamed, channel 2 is not until another is disabled, and channel 4 does not exist.
    return channel.number >= 0 && channel.number < count && (active.size() < limit || Contains(active, channel.number));
}

void ChannelActivation::DisableAllChannels()
{
    // Each type is written separately, so an exception midway leaves the types already written
    // disabled.
    for (const ChannelType type : availableTypes_)
        SetActiveChannels(type, {});
}

std::vector<int32_t> ChannelActivation::GetActiveChannels(ChannelType type) const
{
    return ReadActiveNumbers(*controller_, CheckChannelType(type));
}

bool ChannelActivation::IsChannelEnabled(const Channel& channel) const
{
    return Contains(GetActiveChannels(channel.type), channel.number);
}

void ChannelActivation::EnableChannel(const Channel& channel)
{
    // The list that is written replaces the old one, so the active numbers are read first to keep
    // the other channels on. Whether the new channel exists and fits the limit is for
    // IsChannelAvailable to say beforehand.
    std::vector<int32_t> active = GetActiveChannels(channel.type);
    if (!Contains(active, channel.number))
        active.push_back(channel.number);
    SetActiveChannels(channel.type, active);
}

void ChannelActivation::DisableChannel(const Channel& channel)
{
    std::vector<int32_t> active = GetActiveChannels(channel.type);
    if (const auto found = std::ranges::find(active, channel.number); found != active.end())
        active.erase(found);
    SetActiveChannels(channel.type, active);
}

int16_t ChannelActivation::GetMaxChannelCount(ChannelType type)
{
    // Checked before the cache, so a type that is not on offer throws and gets no entry.
    const MiscellaneousTag tag = CheckChannelType(type);
    // A bare emplace would query the controller each time, since its arguments are evaluated even
    // when the key exists.
    if (!channelCounts_.contains(type))
        channelCounts_.emplace(type, controller_->GetValueList<int16_t>(DaqInterface, DaqActiveChannels, tag));
    return channelCounts_.at(type);
}

/// Returns the tag under which the controller knows the type.
MiscellaneousTag ChannelActivation::CheckChannelType(ChannelType type) const
{
    if (!IsTypeAvailable(type))
        throw CommunicationException(StatusCode::InvalidArgument, "Channel type is not supported by the device");
    // Always finds a row, because the available types themselves came out of the same table.
    return ChannelTypeToTag(type);
}

void ChannelActivation::SetActiveChannels(ChannelType type, const std::vector<int32_t>& numbers)
{
    const std::vector<int16_t> lowHalves(numbers.begin(), numbers.end());
    controller_->Set(DaqInterface, DaqActiveChannels, lowHalves, CheckChannelType(type));
}

/// How many channels of the type can be active at once.
int16_t ChannelActivation::QueryDevInfo(ChannelType type) const
{
    return controller_->GetDevInfo<int16_t>(DaqInterface, DaqActiveChannels, CheckChannelType(type));
}

std::vector<Channel> DetermineActiveChannels(Controller& controller)
{
    if (!ContainsCommand(ReadSupportedCommands(controller, DaqInterface), DaqActiveChannels)) {
        // The format matters only without the command; a controller that has the command is asked
        // directly, whatever its format.
        if (!IsRev500Format(ReadDataFormat(controller)))
            throw CommunicationException(StatusCode::RuntimeError,
                                         "Unable to determine active channels from unknown device type / protocol.");
        return DetermineRev500ActiveChannels(controller);
    }

    const ChannelActivation activation(controller);
    std::vector<Channel> channels;
    for (const ChannelType type : activation.GetAvailableTypes()) {
        for (const int32_t number : activation.GetActiveChannels(type))
            channels.push_back({type, number});
    }
    channels.push_back(ReceivedMark); // It cannot be chosen, so it has no tag.
    return channels;
}

std::vector<ChannelType> DetermineActiveChannelTypes(Controller& controller)
{
    std::vector<ChannelType> types;
    for (const MiscellaneousTag tag : ReadAvailableTags(controller)) {
        // Looks at the numbers before translating the tag, so an unknown tag without active
        // channels is passed over here, whereas ChannelActivation would throw. Received does not
        // appear in the result, as it has no tag.
        if (!ReadActiveNumbers(controller, tag).empty())
            types.push_back(TagToChannelType(tag));
    }
    return types;
}

bool IsChannelTypeAvailable(const DeviceList& devices, ChannelType type)
{
    // These need no optional decoder, so the device list is not consulted.
    if (type == Received || type == Velocity || type == NineBit || type == OneBit)
        return true;
    const auto* decoder = std::ranges::find(Decoders, type, &Decoder::signal);
    // The end test must come first, because a type without a decoder, such as an undefined number
    // from the host, leaves nothing to dereference.
    return decoder != std::end(Decoders) && devices.Contains(decoder->device);
}

} // namespace Vibrometer::IO
