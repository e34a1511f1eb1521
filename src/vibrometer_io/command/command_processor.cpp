#include "vibrometer_io/command/command_processor.h"

#include "vibrometer_io/command/communication_exception.h"

#include <chrono>
#include <utility>

namespace Vibrometer::IO {
namespace {

Payload Recode(const Payload& text, PayloadType type, StatusCode refusal)
{
    try {
        return {type, type == PayloadType::String ? ToIso8859_1(text.bytes) : FromIso8859_1(text.bytes)};
    } catch (const std::runtime_error& failure) {
        throw CommunicationException(refusal, failure.what());
    }
}

void CheckAcknowledge(const Payload& reply, DeviceCommand command)
{
    if (!IsString(reply.type) || FromUtf8(AsText(reply.bytes)) != L"*")
        throw CommunicationException(StatusCode::InvalidResponseFormat,
                                     "Has not received expected acknowledge. Device command: " + ToString(command) +
                                         ". Payload: \"" + DumpPayload(reply.bytes) + '"');
}

} // namespace

CommandProcessor::CommandProcessor(float timeout, std::unique_ptr<ICommunication> communication)
    : communication_(std::move(communication))
{
    communication_->SetTimeout(timeout);
    CheckControllerName();
}

void CommandProcessor::CheckControllerName()
{
    const Payload name =
        Transact(CommandType::Get, {DeviceType::Controller}, DeviceCommand::Name, MiscellaneousTag::Value);
    if (!IsString(name.type) || name.bytes.empty())
        throw CommunicationException(StatusCode::InvalidResponseFormat,
                                     "Received not a controller name by communication checking.");
}

Payload CommandProcessor::Transact(CommandType type, DeviceAddress device, DeviceCommand command, MiscellaneousTag tag,
                                   Payload payload)
{
    const std::lock_guard lock(mutex_);
    ResponseMessage response = CollectResponse(SendRequest({type, device, command, tag, std::move(payload)}), command);
    if (IsErrorResponse(response))
        throw CommunicationException(ErrorCodeOfResponse(response), "Device command: " + ToString(command));

    if (response.payload.type == PayloadType::String)
        return Recode(response.payload, PayloadType::Utf8String, StatusCode::InvalidResponseFormat);
    if (response.payload.type == PayloadType::Utf8String)
        peerSpeaksUtf8_ = true;
    return std::move(response.payload);
}

void CommandProcessor::TransactSet(DeviceAddress device, DeviceCommand command, MiscellaneousTag tag, Payload payload)
{
    CheckAcknowledge(Transact(CommandType::Set, device, command, tag, std::move(payload)), command);
}

uint16_t CommandProcessor::SendRequest(RequestMessage request)
{
    request.commandNumber = commandNumber_;
    request.localPort = communication_->GetLocalPort();
    if (request.payload.type == PayloadType::Utf8String && !peerSpeaksUtf8_)
        request.payload = Recode(request.payload, PayloadType::String, StatusCode::InvalidArgument);
    communication_->Send(BuildRequestPacket(packetCounter_++, request));
    return commandNumber_++;
}

ResponseMessage CommandProcessor::CollectResponse(uint16_t commandNumber, DeviceCommand command)
try {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const duration<double> limit(communication_->GetTimeout());
    for (;;) {
        if (auto response = responses_.Extract(commandNumber))
            return std::move(*response);
        // Each Receive has a limit of its own, so answers to other requests could keep this one waiting for ever.
        if (floor<milliseconds>(steady_clock::now() - start) > limit)
            throw CommunicationException(StatusCode::Timeout, "Collecting the response packet has been timed out.");
        const std::vector<uint8_t> packet = communication_->Receive();
        if (packet.empty())
            throw CommunicationException(StatusCode::Timeout);
        responses_.Add(ReadResponsePacket(packet));
    }
} catch (const CommunicationException& failure) {
    throw CommunicationException(failure.GetCode(),
                                 ToUtf8(failure.GetDetail()) + " - Device Command: " + ToString(command));
}

} // namespace Vibrometer::IO
