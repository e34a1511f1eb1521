#include "vibrometer_io/command/controller.h"

#include "vibrometer_io/command/command_processor.h"
#include "vibrometer_io/command/communication_exception.h"
#include "vibrometer_io/command/network_communication.h"
#include "vibrometer_io/command/serial_communication.h"

#include <utility>

namespace Vibrometer::IO {

Controller::Controller(float timeout, std::unique_ptr<ICommunication> communication)
    : processor_(std::make_unique<CommandProcessor>(timeout, std::move(communication)))
{
}

Controller::Controller(Controller&&) noexcept = default;
Controller::~Controller() = default;

Controller Controller::OpenSerial(const std::wstring& port, uint32_t baudRate, float timeout)
{
    return {timeout, OpenSerialCommunication(port, baudRate)};
}

Controller Controller::OpenTcp(const std::wstring& host, float timeout)
{
    return {timeout, OpenTcpCommunication(host, std::make_unique<MsgPacketFormat>())};
}

Controller Controller::OpenUdp(const std::wstring& host, float timeout)
{
    return {timeout, OpenUdpCommunication(host)};
}

std::wstring Controller::GetRemoteAddress() const
{
    return GetProcessor().GetRemoteAddress();
}

CommandProcessor& Controller::GetProcessor() const
{
    if (!processor_)
        throw std::logic_error("Could not send command. No communication has been opened.");
    return *processor_;
}

std::vector<uint8_t> Controller::Request(CommandType type, DeviceAddress device, DeviceCommand command,
                                         MiscellaneousTag tag, PayloadType expected) const
{
    Payload reply = GetProcessor().Transact(type, device, command, tag);
    if (reply.type != expected)
        throw CommunicationException(StatusCode::WrongPayloadType,
                                     "Device Command: " + ToString(command) +
                                         ", Payload Type: " + std::to_string(static_cast<unsigned>(reply.type)) +
                                         ", Payload: " + DumpPayload(reply.bytes));
    return std::move(reply.bytes);
}

void Controller::SetPayload(DeviceAddress device, DeviceCommand command, MiscellaneousTag tag, Payload payload) const
{
    GetProcessor().TransactSet(device, command, tag, std::move(payload));
}

} // namespace Vibrometer::IO
