// Includes Asio, which is slow to compile: for the two clients only.
#pragma once

#include "vibrometer_io/acquisition/data_acquisition_client.h"
#include "vibrometer_io/command/io_error.h"
#include "vibrometer_io/command/priority_boost.h"

#include <boost/asio/io_context.hpp>

#include <iostream>

namespace Vibrometer::IO {

/// What the TCP and the UDP client share: a socket, and the I/O loop that serves it. No timer may be used on that
/// loop: on Windows it would bring a thread that cannot be joined while the library is being unloaded.
template <typename Protocol>
class SocketClient : public IDataAcquisitionClient {
public:
    void Subscribe(IDataSubscriber& subscriber) override { subscriber_ = &subscriber; }

    void Run() override
    {
        const PriorityBoost boost;
        context_.run();
    }

    void Stop() override { context_.stop(); }

    void ReportError(const std::exception& error) override
    {
        CloseSocket();
        const bool fromSocket = dynamic_cast<const IoError*>(&error) != nullptr;
        subscriber_->OnFailure(
            CommunicationException(fromSocket ? StatusCode::SystemError : StatusCode::RuntimeError, error.what()));
        std::wcout << protocolName_ << " data acuqisition failed: " << error.what() << std::endl;
    }

protected:
    explicit SocketClient(const char* protocolName) : protocolName_(protocolName) {}

    void CloseSocket()
    {
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

    const char* protocolName_;
    IDataSubscriber* subscriber_ = nullptr;
    std::vector<uint8_t> buffer_; ///< Outlives the context, which waits for the read that may be writing to it.
    typename Protocol::endpoint peer_;
    boost::asio::io_context context_{1};
    typename Protocol::socket socket_{context_};
};

template <typename Client, typename... Arguments>
std::unique_ptr<IDataAcquisitionClient> CreateSocketClient(Arguments&&... arguments)
{
    try {
        return std::make_unique<Client>(std::forward<Arguments>(arguments)...);
    } catch (const IoError& error) {
        throw CommunicationException(StatusCode::SystemError, error.what());
    }
}

} // namespace Vibrometer::IO
