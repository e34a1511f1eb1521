/*
 * Receives datagrams on the acquisition port and hands each one to the subscribers with its
 * sender's address as text. The constructor opens and binds the socket and queues the first
 * receive, and each delivery queues the next. There is no reconnecting: a receive error leaves the
 * handler as an IoError and so ends Run.
 */
#include "vibrometer_io/acquisition/udp_data_acquisition.h"

#include "vibrometer_io/acquisition/socket_client.h"

#include <boost/asio/ip/udp.hpp>

#include <string>

namespace Vibrometer::IO {
namespace {

using boost::asio::ip::udp;

// The IPv4 limit of 65535 bytes, less 20 for the IP header and 8 for the UDP header.
constexpr size_t MaxDatagramSize = 65507;
constexpr int SocketBufferSize = 10'000'000;

class UdpDataAcquisition final : public SocketClient<udp> {
public:
    UdpDataAcquisition() : SocketClient("UDP")
    {
        buffer_.resize(MaxDatagramSize);
        const udp::socket::receive_buffer_size bufferSize(SocketBufferSize);
        CheckedIo("open", [&](auto& error) { socket_.open(udp::v4(), error); });
        CheckedIo("bind", [&](auto& error) { socket_.bind({udp::v4(), AcquisitionPort}, error); });
        CheckedIo("set_option", [&](auto& error) { socket_.set_option(bufferSize, error); });
        Receive();
    }

private:
    void Receive()
    {
        const auto deliver = [this](const boost::system::error_code& error, size_t size) {
            if (error)
                throw IoError("receive_from", error);
            // The next receive reuses buffer_ and peer_, so it is queued only after the
            // subscribers have returned. They must copy what they want to keep.
            dataSignal_(SenderText(), {buffer_.data(), size});
            Receive();
        };
        socket_.async_receive_from(boost::asio::buffer(buffer_), peer_, deliver);
    }

    /// Asio's own formatting asks Winsock and may allocate, which is too much for every datagram.
    std::wstring_view SenderText()
    {
        senderText_.clear();
        for (const uint8_t part : peer_.address().to_v4().to_bytes()) {
            if (!senderText_.empty())
                senderText_ += L'.';
            // The tens digit is tested against the whole part, so that 105 keeps its inner zero
            // and 7 gets no leading ones.
            if (part >= 100)
                senderText_ += static_cast<wchar_t>(L'0' + part / 100);
            if (part >= 10)
                senderText_ += static_cast<wchar_t>(L'0' + part / 10 % 10);
            senderText_ += static_cast<wchar_t>(L'0' + part % 10);
        }
        return senderText_;
    }

    // A member, so that its storage is reused from one datagram to the next.
    std::wstring senderText_;
};

} // namespace

std::unique_ptr<IDataAcquisitionClient> CreateUdpDataAcquisition()
{
    return CreateSocketClient<UdpDataAcquisition>();
}

} // namespace Vibrometer::IO
