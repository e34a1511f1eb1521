#include "vibrometer_io/command/network_communication.h"

#include "vibrometer_io/command/deadline_timer.h"
#include "vibrometer_io/command/io_error.h"
#include "vibrometer_io/command/text_encoding.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <optional>
#include <utility>

namespace Vibrometer::IO {
namespace {

namespace asio = boost::asio;

constexpr uint16_t CommandPort = 60100;
/// The controller's own ports start at its command port, and include the one that acquisitions listen on.
constexpr uint16_t ControllerPortCount = 100;
constexpr size_t ReceiveBufferSize = 65000;

constexpr bool IsReservedLocalPort(uint16_t port)
{
    return port >= CommandPort && port < CommandPort + ControllerPortCount;
}

/// Lets the system pick the port, and returns it.
template <typename Socket>
uint16_t BindFreeLocalPort(Socket& socket)
{
    constexpr int MaxLocalPortAttempts = 100;
    const auto ipv4 = Socket::protocol_type::v4();

    for (int rejected = 0; rejected <= MaxLocalPortAttempts; ++rejected) {
        uint16_t port = 0;
        CheckedIo("open", [&](auto& error) { socket.open(ipv4, error); });
        CheckedIo("bind", [&](auto& error) { socket.bind({ipv4, 0}, error); });
        CheckedIo("local_endpoint", [&](auto& error) { port = socket.local_endpoint(error).port(); });
        if (!IsReservedLocalPort(port))
            return port;
        CheckedIo("close", [&](auto& error) { socket.close(error); });
    }
    throw std::logic_error("No port could be found.");
}

/// Blocks: resolving asynchronously would start a thread that unloading could not join.
template <typename Protocol>
typename Protocol::endpoint ResolveEndpoint(asio::io_context& context, const std::string& host, uint16_t port)
{
    // The resolver refuses even a dotted address while the machine has no network beyond its loopback.
    boost::system::error_code error;
    if (const auto address = asio::ip::make_address_v4(host, error); !error)
        return {address, port};

    typename Protocol::resolver resolver(context);
    const auto found =
        resolver.resolve(Protocol::v4(), host, std::to_string(port), Protocol::resolver::address_configured, error);
    if (found.empty())
        throw CommunicationException(StatusCode::SystemError,
                                     std::string("Failed to resolve hostname: ") + IoError("resolve", error).what());
    return *found.begin();
}

template <typename Protocol>
class EthernetCommunication : public ICommunication {
public:
    explicit EthernetCommunication(const std::wstring& host)
        : localPort_(BindFreeLocalPort(socket_)),
          remote_(ResolveEndpoint<Protocol>(context_, ToUtf8(host), CommandPort))
    {
    }

    std::wstring GetRemoteAddress() const override { return FromUtf8(remote_.address().to_string()); }
    uint16_t GetLocalPort() const override { return localPort_; }

protected:
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(ReceiveBufferSize);
    asio::io_context context_{1};
    typename Protocol::socket socket_{context_};
    const uint16_t localPort_;
    const typename Protocol::endpoint remote_;
    DeadlineTimer deadline_{context_, [this] { CheckedIo("cancel", [this](auto& error) { socket_.cancel(error); }); }};
};

/// Reads ahead into its buffer and cuts packets from the front, so that a small reply costs one read and the bytes of
/// a packet that came too late keep their place in the stream.
///
/// A packet that is given up halfway leaves the stream in doubt: what follows is either its late rest or, if the peer
/// never sent the rest, the next packet. The next packet tells which, by what its first bytes look like. Whenever the
/// stream may be out of step, the packet that follows must look like one, or the framing is lost for good.
class TcpEthernetCommunication final : public EthernetCommunication<asio::ip::tcp> {
public:
    TcpEthernetCommunication(const std::wstring& host, std::unique_ptr<INetworkPacketFormat> format)
        : EthernetCommunication(host), format_(std::move(format))
    {
        if (!format_)
            throw std::invalid_argument("Invalid packet format for TCP communication.");
        CheckedIo("connect", [&](auto& error) { socket_.connect(remote_, error); });
    }

    void Send(std::span<const uint8_t> packet) override
    {
        CheckedIo("write",
                  [&](auto& error) { asio::write(socket_, asio::buffer(packet.data(), packet.size()), error); });
    }

    std::vector<uint8_t> Receive() override
    {
        if (framingLost_)
            LoseFraming();
        if (givenUp_ && !SettleGivenUp())
            return {};
        std::optional<std::vector<uint8_t>> packet = CutPacket();
        if (!packet) {
            if (buffered_ > 0)
                givenUp_ = buffered_; // All of it belongs to the unfinished packet.
            return {};
        }
        return std::move(*packet);
    }

private:
    /// Each chunk has a deadline of its own, so a long packet times out only when it stalls.
    static constexpr size_t ChunkSize = 250000;

    /// Drops the packet that was given up, and returns whether the stream then begins where the next one does.
    bool SettleGivenUp()
    {
        const size_t end = *givenUp_;
        if (!BufferAtLeast(end + format_->LeadSize()))
            return false;
        if (format_->CanBegin(std::span(buffer_).subspan(end, format_->LeadSize()))) {
            Drop(end); // Its rest was never sent.
        } else {
            if (!CutPacket())
                return false;
            // Came late, or the bytes that looked like no packet were one after all. The packet after it decides.
            mayBeOutOfStep_ = true;
        }
        givenUp_.reset();
        return true;
    }

    /// The packet at the front of the buffer, once it is whole; nothing after a timeout.
    std::optional<std::vector<uint8_t>> CutPacket()
    {
        const std::optional<size_t> size = BufferPacket();
        if (!size)
            return std::nullopt;
        std::vector<uint8_t> packet(buffer_.data(), buffer_.data() + *size);
        Drop(*size);
        return packet;
    }

    void Drop(size_t count)
    {
        std::copy(buffer_.data() + count, buffer_.data() + buffered_, buffer_.data());
        buffered_ -= count;
        frontChecked_ = false;
    }

    /// The size of the packet that is then whole at the front of the buffer; nothing after a timeout.
    std::optional<size_t> BufferPacket()
    {
        if (!BufferAtLeast(format_->HeaderSize()))
            return std::nullopt;
        const size_t size = AnnouncedSize();
        if (!BufferAtLeast(std::min<size_t>(size, format_->LeadSize())))
            return std::nullopt;
        if (!std::exchange(frontChecked_, true))
            CheckStep(size);
        for (size_t done = format_->HeaderSize(); done < size; done += ChunkSize)
            if (!BufferAtLeast(std::min(done + ChunkSize, size)))
                return std::nullopt;
        return size;
    }

    /// A packet that does not look like one fails in the hands of its reader. It may be a malformed packet, or the
    /// stream may be out of step, which the next packet will show.
    void CheckStep(size_t size)
    {
        const bool looksRight =
            size >= format_->LeadSize() && format_->CanBegin(std::span(buffer_).first(format_->LeadSize()));
        if (!looksRight && mayBeOutOfStep_)
            LoseFraming();
        mayBeOutOfStep_ = !looksRight;
    }

    /// After a header that cannot be used, nothing tells where the next one starts.
    size_t AnnouncedSize()
    try {
        const std::span header(buffer_.data(), format_->HeaderSize());
        const uint64_t size = uint64_t{format_->PayloadSize(header)} + header.size();
        if (size > MaxPacketSize)
            throw CommunicationException(StatusCode::InvalidResponseFormat, "The packet is too large.");
        return static_cast<size_t>(size);
    } catch (...) {
        framingLost_ = true;
        throw;
    }

    [[noreturn]] void LoseFraming()
    {
        framingLost_ = true;
        throw CommunicationException(StatusCode::InvalidResponseFormat,
                                     "The packet framing is lost. The communication must be opened again.");
    }

    bool BufferAtLeast(size_t size)
    {
        const size_t room = std::max(size, ReceiveBufferSize);
        buffer_.resize(std::max(buffer_.size(), room));
        const auto start = [&](auto handler) {
            socket_.async_read_some(asio::buffer(buffer_.data() + buffered_, room - buffered_), handler);
        };

        deadline_.Restart(GetTimeout());
        while (buffered_ < size) {
            const size_t count = deadline_.TimedRead(start).CountOrTimeout();
            if (count == 0)
                return false;
            buffered_ += count;
        }
        return true;
    }

    const std::unique_ptr<INetworkPacketFormat> format_;
    size_t buffered_ = 0;
    std::optional<size_t> givenUp_; ///< The bytes, at the front of the buffer, of a packet that was not finished.
    bool frontChecked_ = false;     ///< Whether the packet at the front of the buffer has been looked at.
    bool mayBeOutOfStep_ = false;   ///< Then the next packet must look like one.
    bool framingLost_ = false;
};

class UdpEthernetCommunication final : public EthernetCommunication<asio::ip::udp> {
public:
    using EthernetCommunication::EthernetCommunication;

    void Send(std::span<const uint8_t> packet) override
    try {
        const auto datagram = asio::buffer(packet.data(), packet.size());
        CheckedIo("send_to", [&](auto& error) { socket_.send_to(datagram, remote_, 0, error); });
    } catch (const IoError& failure) {
        throw CommunicationException(StatusCode::SystemError, std::string("Failed to send data: ") + failure.what());
    }

    /// Datagrams from other addresses are dropped under the one deadline, however many come and even if empty.
    std::vector<uint8_t> Receive() override
    try {
        const auto start = [&](auto handler) { socket_.async_receive_from(asio::buffer(buffer_), sender_, handler); };
        deadline_.Restart(GetTimeout());
        do {
            const ReadResult read = deadline_.TimedRead(start);
            const bool arrived = read.count > 0 || !read.error;
            if (!arrived || sender_.address() == remote_.address())
                return {buffer_.data(), buffer_.data() + read.CountOrTimeout()};
        } while (!deadline_.Expired());
        return {};
    } catch (const IoError& failure) {
        throw CommunicationException(StatusCode::SystemError, std::string("Failed to receive data: ") + failure.what());
    }

private:
    asio::ip::udp::endpoint sender_;
};

} // namespace

std::unique_ptr<ICommunication> OpenTcpCommunication(const std::wstring& host,
                                                     std::unique_ptr<INetworkPacketFormat> format)
try {
    return std::make_unique<TcpEthernetCommunication>(host, std::move(format));
} catch (const IoError& failure) {
    throw CommunicationException(StatusCode::SystemError, failure.what());
}

std::unique_ptr<ICommunication> OpenUdpCommunication(const std::wstring& host)
{
    return std::make_unique<UdpEthernetCommunication>(host);
}

} // namespace Vibrometer::IO
