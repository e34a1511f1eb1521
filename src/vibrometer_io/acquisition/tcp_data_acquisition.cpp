/*
 * Keeps a TCP connection to one controller alive and cuts the byte stream into packets for the
 * subscribers. The constructor only queues the first connection attempt; the handlers run once Run
 * serves the loop. From there Receive queues itself again after each successful read, while a
 * failed connect or read goes to Reconnect, which closes the socket, waits and connects anew. Stop
 * is meant to come from another thread, as Reconnect blocks the loop's own thread while it waits.
 */
#include "vibrometer_io/acquisition/tcp_data_acquisition.h"

#include "vibrometer_io/acquisition/socket_client.h"
#include "vibrometer_io/command/text_encoding.h"

#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <cstring>

namespace Vibrometer::IO {
namespace {

using boost::asio::ip::tcp;
using boost::system::error_code;

/// A system call for each packet would cost ten times what the socket itself does, so many are read at once.
constexpr size_t ReadBlockSize = size_t{256} * 1024;

class TcpDataAcquisition final : public SocketClient<tcp> {
public:
    TcpDataAcquisition(std::wstring host, std::unique_ptr<INetworkPacketFormat> format,
                       std::chrono::milliseconds reconnectDelay)
        : SocketClient("TCP"), host_(std::move(host)), format_(std::move(format)), reconnectDelay_(reconnectDelay)
    {
        buffer_.resize(ReadBlockSize);
        CheckedIo("resolve", [this](error_code& error) {
            peer_ = {boost::asio::ip::make_address_v4(ToUtf8(host_), error), AcquisitionPort};
        });
        Connect();
    }

    void Stop() override
    {
        // The loop is stopped before the lock is taken. A Reconnect that holds the mutex has then
        // either seen stopped() or is already waiting when the notification comes, so the wake-up
        // cannot be lost.
        SocketClient::Stop();
        const std::scoped_lock lock(stopMutex_);
        stopRequested_.notify_all();
    }

private:
    void Connect()
    {
        // A new connection starts a new stream, so the part of a packet left from the old one must
        // not be joined to it.
        filled_ = 0;
        socket_.async_connect(peer_, [this](const error_code& error) { error ? Reconnect() : Receive(); });
    }

    void Reconnect()
    {
        CloseSocket();
        std::unique_lock lock(stopMutex_);
        // True means stopped, and then nothing more is queued; false means that the delay has
        // passed.
        if (!stopRequested_.wait_for(lock, reconnectDelay_, [this] { return context_.stopped(); }))
            Connect();
    }

    void Receive()
    {
        // Reads behind the bytes kept from the last time. DeliverPackets leaves room for the rest
        // of a packet whose header it has seen.
        socket_.async_read_some(boost::asio::buffer(buffer_) + filled_, [this](const error_code& error, size_t size) {
            if (error)
                return Reconnect();
            filled_ += size;
            DeliverPackets();
            Receive();
        });
    }

    /// Hands on the whole packets where they lie, and makes room for the rest of the one that follows them.
    void DeliverPackets()
    {
        const size_t headerSize = format_->HeaderSize();
        std::span<const uint8_t> rest(buffer_.data(), filled_);
        size_t packetSize = 0;
        while (rest.size() >= headerSize) {
            // With a header of 16, payloads of 100 and 300 bytes filled, two packets of 116 are
            // delivered and the remaining 68 bytes move to the front.
            packetSize = headerSize + format_->PayloadSize(rest.first(headerSize));
            if (packetSize > rest.size())
                break;
            // The span points into buffer_, so it is valid only during this call; the move below
            // and the next read overwrite it.
            dataSignal_(host_, rest.first(packetSize));
            rest = rest.subspan(packetSize);
        }

        if (rest.size() != filled_)
            std::memmove(buffer_.data(), rest.data(), rest.size());
        filled_ = rest.size();
        // This has to follow the move, since growing may reallocate the buffer and leave `rest`
        // dangling. The bytes already gathered are kept.
        if (packetSize > buffer_.size())
            buffer_.resize(packetSize);
    }

    const std::wstring host_;
    const std::unique_ptr<INetworkPacketFormat> format_;
    const std::chrono::milliseconds reconnectDelay_;
    size_t filled_ = 0; ///< Bytes in the buffer, which begins with a packet.
    std::mutex stopMutex_;
    std::condition_variable stopRequested_;
};

} // namespace

std::unique_ptr<IDataAcquisitionClient> CreateTcpDataAcquisition(const std::wstring& host,
                                                                 std::unique_ptr<INetworkPacketFormat> format,
                                                                 std::chrono::milliseconds reconnectDelay)
{
    return CreateSocketClient<TcpDataAcquisition>(host, std::move(format), reconnectDelay);
}

} // namespace Vibrometer::IO
