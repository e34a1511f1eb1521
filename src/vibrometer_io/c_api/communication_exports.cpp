// Opening and closing a communication, and asking what the controller has.
#include "Vib.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/c_api/command_target.h"

using namespace Vibrometer::IO;

namespace {

/// open is given the port or host and the timeout in seconds.
template <typename Open>
int32_t RunOpen(int32_t* communication, const char* peer, int32_t timeoutMs, const Open& open)
{
    // The handle is set to 0 before anything else can fail, so the host never keeps a stale one
    // after an error. It gets its real value only when both open and Insert have succeeded.
    return RunApiCall([&] {
        CheckNotNull(communication);
        *communication = 0;
        // Must precede FromUtf8, which would otherwise be given the null pointer. The timeout is
        // divided as a float, so 2500 ms becomes 2.5 s and 500 ms does not become 0.
        CheckNotNull(peer);
        *communication = ConnectionRegistry().Insert(open(FromUtf8(peer), static_cast<float>(timeoutMs) / 1000.0F));
    });
}

// Its caller returns no status and runs outside RunApiCall, so a failure has to end here, as an
// empty text.
std::string RemoteAddressOf(const ConnectionEntry& connection) noexcept
{
    try {
        return ToUtf8(connection.GetController().GetRemoteAddress());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

int32_t VIB_CALL VibOpenSerialCommunication(int32_t* communication, const char* port, int32_t baudRate,
                                            int32_t timeoutMs)
{
    // The lambda supplies the baud rate, since RunOpen passes on only the name and the timeout.
    return RunOpen(communication, port, timeoutMs, [=](const std::wstring& name, float timeout) {
        return Controller::OpenSerial(name, static_cast<uint32_t>(baudRate), timeout);
    });
}

int32_t VIB_CALL VibOpenTcpEthernetCommunication(int32_t* communication, const char* host, int32_t timeoutMs)
{
    return RunOpen(communication, host, timeoutMs, Controller::OpenTcp);
}

int32_t VIB_CALL VibOpenUdpEthernetCommunication(int32_t* communication, const char* host, int32_t timeoutMs)
{
    return RunOpen(communication, host, timeoutMs, Controller::OpenUdp);
}

void VIB_CALL VibCloseCommunication(int32_t communication)
{
    // Drops the entry with its remembered answers and item lists. The Controller itself lives on
    // while an acquisition shares it.
    ConnectionRegistry().Erase(communication);
}

void VIB_CALL VibDeviceIPAddress(int32_t communication, char* address, uint32_t size)
{
    if (const ConnectionEntry* connection = ConnectionRegistry().TryFind(communication))
        CopyTruncated(RemoteAddressOf(*connection), address, size);
    else if (address != nullptr && size > 0)
        address[0] = '\0';
}

int32_t VIB_CALL VibHasDevice(int32_t communication, int32_t deviceType, int32_t deviceNumber, bool* installed)
{
    // Answers from the list read at opening. A negative number is not rejected but wraps: -1 is
    // looked up as 4294967295.
    return RunQuery(installed, [&] {
        return FindConnection(communication).GetDeviceList().Contains(HostDevice(deviceType, deviceNumber));
    });
}

int32_t VIB_CALL VibHasCommand(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                               bool* supported)
{
    return RunQuery(supported, [&] {
        // The first question about a device reads its commands from the controller; later ones
        // find them in the entry.
        const auto& commands = FindConnection(communication).GetSupportedCommands(HostDevice(deviceType, deviceNumber));
        return ContainsCommand(commands, command);
    });
}
