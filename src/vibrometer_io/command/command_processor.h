#pragma once

#include "vibrometer_io/command/communication.h"
#include "vibrometer_io/command/message.h"
#include "vibrometer_io/command/response_buffer.h"

#include <memory>
#include <mutex>

namespace Vibrometer::IO {

/// Runs the transactions of one connection, one at a time: numbers each request, sends it and collects its response.
/// Texts go in and come out as UTF-8, whatever the controller speaks. A failed transaction is not repeated, and leaves
/// the processor usable.
class CommandProcessor {
public:
    /// Throws unless the controller answers with its name. The timeout is in seconds.
    CommandProcessor(float timeout, std::unique_ptr<ICommunication> communication);

    /// An error reply is thrown as a CommunicationException with the controller's code.
    Payload Transact(CommandType type, DeviceAddress device, DeviceCommand command, MiscellaneousTag tag,
                     Payload payload = {});
    /// Throws unless the controller acknowledges the value.
    void TransactSet(DeviceAddress device, DeviceCommand command, MiscellaneousTag tag, Payload payload);

    std::wstring GetRemoteAddress() const { return communication_->GetRemoteAddress(); }

private:
    static constexpr uint32_t ResponseBufferLimit = 1000;

    void CheckControllerName();
    uint16_t SendRequest(RequestMessage request);
    ResponseMessage CollectResponse(uint16_t commandNumber, DeviceCommand command);

    std::unique_ptr<ICommunication> communication_;
    std::mutex mutex_;
    uint32_t packetCounter_ = 0;
    uint16_t commandNumber_ = 0;
    bool peerSpeaksUtf8_ = false; ///< Learnt from its first reply in UTF-8.
    ResponseBuffer responses_{ResponseBufferLimit};
};

} // namespace Vibrometer::IO
