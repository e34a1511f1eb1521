// The receiving ends of measurement streams.
#pragma once

#include "vibrometer_io/command/communication_exception.h"
#include "vibrometer_io/command/service_thread.h"

#include <functional>
#include <span>
#include <string_view>

namespace Vibrometer::IO {

/// The controller listens on this TCP port, or sends its datagrams to it.
constexpr uint16_t AcquisitionPort = 60113;

/// Gets one whole packet, valid during the call, and its sender's address in dotted form.
using DataHandler = void(std::wstring_view source, std::span<const uint8_t> packet);

/// Is told that the client has ended and released its socket.
using FailureHandler = void(const CommunicationException& failure);

class IDataAcquisitionClient : public IService {
public:
    /// Before Run. The handlers are called on the thread that runs the client, and stay subscribed for its lifetime.
    virtual void Subscribe(std::function<DataHandler> onData, std::function<FailureHandler> onFailure) = 0;
};

} // namespace Vibrometer::IO
