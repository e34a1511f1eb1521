#pragma once

#include "vibrometer_io/command/device_command.h"
#include "vibrometer_io/command/payload.h"

#include <memory>
#include <string>

namespace Vibrometer::IO {

class CommandProcessor;
class ICommunication;

/// An open connection to one controller, with typed access to its settings. It owns no thread, and closing it sends
/// nothing. Timeouts are in seconds. A Controller that was moved from refuses everything with std::logic_error.
class Controller {
public:
    /// Throws unless the controller answers with its name.
    Controller(float timeout, std::unique_ptr<ICommunication> communication);
    Controller(Controller&&) noexcept;
    ~Controller();

    static Controller OpenSerial(const std::wstring& port, uint32_t baudRate, float timeout);
    static Controller OpenTcp(const std::wstring& host, float timeout);
    static Controller OpenUdp(const std::wstring& host, float timeout);

    template <PayloadValue T>
    T Get(DeviceAddress device, DeviceCommand command, MiscellaneousTag tag = MiscellaneousTag::Value)
    {
        return FromPayload<T>(Request(CommandType::Get, device, command, tag, PayloadTypeOf<T>));
    }

    template <PayloadValue T>
    T GetDevInfo(DeviceAddress device, DeviceCommand command, MiscellaneousTag tag = MiscellaneousTag::Value)
    {
        return FromPayload<T>(Request(CommandType::GetDevInfo, device, command, tag, PayloadTypeOf<T>));
    }

    template <PayloadValue T>
    T GetValueList(DeviceAddress device, DeviceCommand command, MiscellaneousTag tag = MiscellaneousTag::Value)
    {
        return FromPayload<T>(Request(CommandType::GetValueList, device, command, tag, PayloadTypeOf<T>));
    }

    template <PayloadValue T>
    void Set(DeviceAddress device, DeviceCommand command, const T& value,
             MiscellaneousTag tag = MiscellaneousTag::Value)
    {
        SetPayload(device, command, tag, ToPayload(value));
    }

    /// The controller's IPv4 address in dotted form; empty on a serial port.
    std::wstring GetRemoteAddress() const;
    /// For transactions whose type is known only at run time.
    CommandProcessor& GetProcessor() const;

private:
    std::vector<uint8_t> Request(CommandType type, DeviceAddress device, DeviceCommand command, MiscellaneousTag tag,
                                 PayloadType expected) const;
    void SetPayload(DeviceAddress device, DeviceCommand command, MiscellaneousTag tag, Payload payload) const;

    std::unique_ptr<CommandProcessor> processor_;
};

} // namespace Vibrometer::IO
