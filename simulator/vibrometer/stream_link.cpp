#include "simulator/vibrometer/stream_link.h"

#include "simulator/vibrometer/datagram_socket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <optional>
#include <thread>

namespace sim::vibrometer {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using boost::system::error_code;

class TCP_Link final : public Stream_Link {
public:
    explicit TCP_Link(const asio::ip::address& address) : acceptor_(context_, {address, Stream_Port})
    {
        acceptor_.non_blocking(true);
    }

    bool Send(std::span<const uint8_t> bytes, std::chrono::milliseconds patience) override
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!Take_Newest_Connection()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        error_code error;
        asio::write(*connection_, asio::buffer(bytes.data(), bytes.size()), error);
        if (error)
            Cut();
        return !error;
    }

    void Cut() override { connection_.reset(); }

private:
    bool Take_Newest_Connection()
    {
        for (;;) {
            error_code error;
            tcp::socket socket = acceptor_.accept(error);
            if (error)
                return connection_.has_value();
            socket.non_blocking(false, error); // Windows hands the acceptor's mode on.
            socket.set_option(tcp::no_delay(true), error);
            connection_ = std::move(socket);
        }
    }

    asio::io_context context_;
    tcp::acceptor acceptor_;
    std::optional<tcp::socket> connection_;
};

class UDP_Link final : public Stream_Link {
public:
    explicit UDP_Link(const asio::ip::address& address) : socket_(Bind_Datagram_Socket(context_, address, Source_Port))
    {
    }

    bool Send(std::span<const uint8_t> bytes, std::chrono::milliseconds) override
    {
        error_code error;
        socket_.send_to(asio::buffer(bytes.data(), bytes.size()), host_, 0, error);
        return !error;
    }

private:
    /// Left to choose, the system would now and then take the very port that the host is about to bind.
    static constexpr uint16_t Source_Port = Stream_Port - 1;

    asio::io_context context_;
    udp::socket socket_;
    const udp::endpoint host_ = Datagram_Endpoint(asio::ip::address_v4::loopback(), Stream_Port);
};

} // namespace

std::unique_ptr<Stream_Link> Stream_Link::Open(Transport transport, const std::string& address)
{
    if (transport == Transport::TCP)
        return std::make_unique<TCP_Link>(asio::ip::make_address(address));
    return std::make_unique<UDP_Link>(asio::ip::make_address(address));
}

} // namespace sim::vibrometer
