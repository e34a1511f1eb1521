// Includes Asio, which is slow to compile: for the two clients only.
#pragma once

#include "vibrometer_io/acquisition/data_acquisition_client.h"
#include "vibrometer_io/command/io_error.h"
#include "vibrometer_io/command/priority_boost.h"

#include <boost/asio/io_context.hpp>
#include <boost/signals2/signal.hpp>

#include <iostream>

namespace Vibrometer::IO {

using DataSignal = boost::signals2::signal<DataHandler>;

/// What the TCP and the UDP client share: a socket, and the I/O loop that serves it. No timer may be used on that
/// loop: on Windows it would bring a thread that cannot be joined while the library is being unloaded.
template <typename Protocol>
class SocketClient : public IDataAcquisitionClient {
public:
    void Subscribe(std::function<DataHandler> onData, std::function<FailureHandler> onFailure) override
    {
        dataSignal_.connect(onData);
        failureSignal_.connect(onFailure);
    }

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
        failureSignal_(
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

    DataSignal dataSignal_;
    std::vector<uint8_t> buffer_; ///< Outlives the context, which waits for the read that may be writing to it.
    typename Protocol::endpoint peer_;
    boost::asio::io_context context_{1};
    typename Protocol::socket socket_{context_};

private:
    const char* protocolName_;
    boost::signals2::signal<FailureHandler> failureSignal_;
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
