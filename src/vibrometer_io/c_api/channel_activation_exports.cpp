/*
 * Lets the host choose and query acquisition channels through C calls that return a status code.
 * Calls that change something go through ActivationToChange, which refuses a device without the
 * DaqActiveChannels command, and queries go through ActivationToAsk. Where that returns null, the
 * answer comes from the device list or, for the enabled state, from a REV500Deinterlacer. The
 * ChannelActivation stays in the connection entry, so successive calls work on the same one.
 */
#include "Vib.h"

#include "vibrometer_io/acquisition/daq_interface.h"
#include "vibrometer_io/acquisition/rev500_deinterlacer.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/c_api/connection_entry.h"

using namespace Vibrometer::IO;

namespace {

bool HasDaqActiveChannels(ConnectionEntry& connection)
{
    // The entry remembers the command list, so only the first call for a connection has to read
    // it.
    return ContainsCommand(connection.GetSupportedCommands(DaqInterface), DeviceCommand::DaqActiveChannels);
}

ChannelActivation& ActivationToChange(int32_t communication)
{
    ConnectionEntry& connection = FindConnection(communication);
    if (!HasDaqActiveChannels(connection))
        throw CommunicationException(StatusCode::LogicError,
                                     "The device does not support the DaqActiveChannels command.");
    return connection.GetChannelActivation();
}

/// Null where an REV-500's fixed rules answer: on one without the command, and for the mark of a received frame, which
/// every REV-500 stream has and none lets the host choose.
ChannelActivation* ActivationToAsk(ConnectionEntry& connection, ChannelType type)
{
    // Four outcomes follow. A type other than Received on a device with the command gets the
    // activation; otherwise an REV-500 format gives null. Of the rest, a device without the
    // command is an error, and Received on a device with the command gets the activation after
    // all.
    const bool choosable = HasDaqActiveChannels(connection);
    if (choosable && type != ChannelType::Received)
        return &connection.GetChannelActivation();
    // The data format is read only when the first test has not settled the matter.
    if (IsRev500Format(ReadDataFormat(connection.GetController())))
        return nullptr;
    if (!choosable)
        throw CommunicationException(StatusCode::LogicError, "Unable to determine channel activation.");
    return &connection.GetChannelActivation();
}

} // namespace

int32_t VIB_CALL VibChannelActivationEnableChannel(int32_t communication, int32_t channelType, int32_t channelNumber)
{
    // The lookup of the handle and the check for the command run inside the lambda, so what they
    // throw becomes a status code and does not cross into C.
    return RunApiCall([&] {
        ActivationToChange(communication).EnableChannel({ChannelType{channelType}, channelNumber});
    });
}

int32_t VIB_CALL VibChannelActivationDisableChannel(int32_t communication, int32_t channelType, int32_t channelNumber)
{
    return RunApiCall([&] {
        ActivationToChange(communication).DisableChannel({ChannelType{channelType}, channelNumber});
    });
}

int32_t VIB_CALL VibChannelActivationDisableAllChannels(int32_t communication)
{
    return RunApiCall([&] { ActivationToChange(communication).DisableAllChannels(); });
}

int32_t VIB_CALL VibChannelActivationIsChannelAvailable(int32_t communication, int32_t channelType,
                                                        int32_t channelNumber, bool* available)
{
    return RunQuery(available, [&] {
        const Channel channel{ChannelType{channelType}, channelNumber};
        ConnectionEntry& connection = FindConnection(communication);
        // Not const, unlike in the queries below: asking for availability can fix the answer that
        // the activation gives from then on.
        if (ChannelActivation* activation = ActivationToAsk(connection, channel.type))
            return activation->IsChannelAvailable(channel);
        // Under the fixed rules a type has a single channel, number 0. Number 1 is unavailable
        // whatever the device list says.
        return channel.number == 0 && IsChannelTypeAvailable(connection.GetDeviceList(), channel.type);
    });
}

int32_t VIB_CALL VibChannelActivationIsChannelEnabled(int32_t communication, int32_t channelType, int32_t channelNumber,
                                                      bool* enabled)
{
    return RunQuery(enabled, [&] {
        const Channel channel{ChannelType{channelType}, channelNumber};
        ConnectionEntry& connection = FindConnection(communication);
        if (const ChannelActivation* activation = ActivationToAsk(connection, channel.type))
            return activation->IsChannelEnabled(channel);
        // The device list tells what is installed, not what is switched on, so the stream's own
        // view is asked. The object lives for this one query, and nothing is remembered in the
        // connection; UpdateActiveChannels has to run before IsActive.
        REV500Deinterlacer stream(connection.GetController());
        stream.UpdateActiveChannels();
        return stream.IsActive(channel);
    });
}

int32_t VIB_CALL VibChannelActivationIsChannelTypeSupported(int32_t communication, int32_t channelType, bool* supported)
{
    return RunQuery(supported, [&] {
        const ChannelType type{channelType};
        ConnectionEntry& connection = FindConnection(communication);
        // Only the type counts here, so no channel number is involved, and a supported type may
        // still have its channels disabled.
        if (const ChannelActivation* activation = ActivationToAsk(connection, type))
            return activation->IsTypeAvailable(type);
        return IsChannelTypeAvailable(connection.GetDeviceList(), type);
    });
}

int32_t VIB_CALL VibChannelActivationMaxChannelCount(int32_t communication, int32_t channelType, int32_t* count)
{
    return RunQuery(count, [&]() -> int32_t {
        const ChannelType type{channelType};
        ConnectionEntry& connection = FindConnection(communication);
        // A copy is asked, so that the answer is fresh unless an availability query has already fixed it.
        if (const ChannelActivation* activation = ActivationToAsk(connection, type))
            return activation->IsTypeAvailable(type) ? ChannelActivation(*activation).GetMaxChannelCount(type) : 0;
        // Matches the availability query, which accepts only channel number 0 on this path.
        return IsChannelTypeAvailable(connection.GetDeviceList(), type) ? 1 : 0;
    });
}
