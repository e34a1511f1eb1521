#include "vibrometer_io/command/serial_communication.h"

#include "platform/system/serial_port.h"
#include "vibrometer_io/command/base64.h"
#include "vibrometer_io/command/deadline_timer.h"
#include "vibrometer_io/command/io_error.h"
#include "vibrometer_io/command/message.h"

#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>

namespace Vibrometer::IO {
namespace {

using boost::asio::serial_port;

constexpr char LineFeed = '\n';

std::vector<uint8_t> DecodeLine(const std::string& line)
{
    if (line.size() % Base64GroupLength != 0)
        throw CommunicationException(StatusCode::InvalidResponseFormat);
    return Base64Decode(line);
}

bool HoldsWholePacket(const std::string& line)
{
    const MsgPacketFormat format;
    try {
        const std::vector<uint8_t> packet = DecodeLine(line);
        return format.PayloadSize(packet) + format.HeaderSize() == packet.size();
    } catch (const std::exception&) {
        return false;
    }
}

class SerialCommunication final : public ICommunication {
public:
    SerialCommunication(const std::string& name, uint32_t baudRate, uint32_t maxPacketSize)
        : maxLineLength_(Base64EncodedLength(maxPacketSize))
    {
        CheckedIo("open", [&](auto& error) { port_.open(name, error); });
        SetOption(serial_port::baud_rate(baudRate));
        SetOption(serial_port::stop_bits(serial_port::stop_bits::one));
        SetOption(serial_port::parity(serial_port::parity::none));
        SetOption(serial_port::character_size(8));
        // Ends whatever line the controller may be in the middle of.
        WriteLine("");
        qmb::platform::Purge_Serial_Port(port_.native_handle());
    }

    void Send(std::span<const uint8_t> packet) override { WriteLine(Base64Encode(packet)); }

    std::vector<uint8_t> Receive() override
    {
        // After a line was given up, the next line feed ends either its rest or, if that never came, a new packet.
        const bool interrupted = inLine_;
        std::optional<std::string> line = ReadLine();
        if (line && interrupted && !HoldsWholePacket(*line))
            line = ReadLine();
        return line ? DecodeLine(*line) : std::vector<uint8_t>{};
    }

    std::wstring GetRemoteAddress() const override { return {}; }
    uint16_t GetLocalPort() const override { return 0; }

private:
    template <typename Option>
    void SetOption(const Option& option)
    {
        CheckedIo("set_option", [&](auto& error) { port_.set_option(option, error); });
    }

    void WriteLine(std::string line)
    {
        line += LineFeed;
        CheckedIo("write", [&](auto& error) { boost::asio::write(port_, boost::asio::buffer(line), error); });
    }

    bool ReadByte()
    {
        const auto start = [&](auto handler) { port_.async_read_some(boost::asio::buffer(&byte_, 1), handler); };
        return deadline_.TimedRead(start).CountOrTimeout() != 0;
    }

    /// A slow line is no fault, so each byte renews the timeout, but only while the line can still be a packet:
    /// some other device on the port may talk for ever.
    std::optional<std::string> ReadLine()
    {
        std::string line;
        bool plausible = true;
        deadline_.Restart(GetTimeout());
        while (ReadByte()) {
            inLine_ = byte_ != LineFeed;
            if (!inLine_)
                return line;
            if (line.size() == maxLineLength_)
                throw CommunicationException(StatusCode::InvalidResponseFormat, "The packet is too large.");
            line += byte_;
            plausible = plausible && IsBase64Character(byte_);
            if (plausible)
                deadline_.Restart(GetTimeout());
            else if (deadline_.Expired())
                break;
        }
        return std::nullopt;
    }

    const size_t maxLineLength_;
    char byte_ = 0;
    bool inLine_ = false;
    boost::asio::io_context context_{1};
    serial_port port_{context_};
    DeadlineTimer deadline_{context_, [this] { CheckedIo("cancel", [this](auto& error) { port_.cancel(error); }); }};
};

} // namespace

std::unique_ptr<ICommunication> OpenSerialCommunication(const std::wstring& port, uint32_t baudRate,
                                                        uint32_t maxPacketSize)
try {
    return std::make_unique<SerialCommunication>(ToUtf8(port), baudRate, maxPacketSize);
} catch (const IoError& failure) {
    throw CommunicationException(StatusCode::SystemError, failure.what());
}

} // namespace Vibrometer::IO
