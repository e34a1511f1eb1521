// UDP sockets on a simulated controller's own loopback address.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ip/v6_only.hpp>

namespace sim::vibrometer {

/// Wine binds an IPv4 datagram socket to every address when asked for one like 127.0.0.2, and all controllers would
/// send as 127.0.0.1. It leaves the same address alone in its IPv6 form, which is still IPv4 on the wire.
inline boost::asio::ip::udp::endpoint Datagram_Endpoint(const boost::asio::ip::address& address, uint16_t port)
{
#ifdef _WIN32
    return {boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, address.to_v4()), port};
#else
    return {address, port};
#endif
}

inline boost::asio::ip::udp::socket Bind_Datagram_Socket(boost::asio::io_context& context,
                                                         const boost::asio::ip::address& address, uint16_t port = 0)
{
    const auto endpoint = Datagram_Endpoint(address, port);
    boost::asio::ip::udp::socket socket(context, endpoint.protocol());
    if (endpoint.address().is_v6())
        socket.set_option(boost::asio::ip::v6_only(false));
    socket.bind(endpoint);
    return socket;
}

} // namespace sim::vibrometer
