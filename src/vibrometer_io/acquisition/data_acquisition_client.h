// The receiving ends of measurement streams.
#pragma once

#include "vibrometer_io/command/communication_exception.h"
#include "vibrometer_io/command/service_thread.h"

#include <span>
#include <string_view>

namespace Vibrometer::IO {

/// The controller listens on this TCP port, or sends its datagrams to it.
constexpr uint16_t AcquisitionPort = 60113;

/// Is called on the thread that runs the client.
class IDataSubscriber {
public:
    /// One whole packet, valid during the call, and its sender's address in dotted form.
    virtual void OnData(std::wstring_view source, std::span<const uint8_t> packet) = 0;

    /// The client has ended and released its socket.
    virtual void OnFailure(const CommunicationException& failure) = 0;

protected:
    ~IDataSubscriber() = default;
};

class IDataAcquisitionClient : public IService {
public:
    /// Once, before Run. The subscriber must outlive the run.
    virtual void Subscribe(IDataSubscriber& subscriber) = 0;
};

} // namespace Vibrometer::IO
