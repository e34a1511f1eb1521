// Replies that come late, in pieces, from elsewhere or never.
#include "simulator/vibrometer/wire.h"
#include "tests/vibrometer_commands/communication_test.h"
#include "vibrometer_io/c_api/connection_entry.h"
#include "vibrometer_io/command/message.h"
#include "vibrometer_io/command/network_communication.h"
#include "vibrometer_io/command/serial_communication.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <numeric>
#include <thread>

namespace vibrometer_test {
namespace {

namespace IO = Vibrometer::IO;
using Seconds = std::chrono::duration<float>;

constexpr Seconds Patient = std::chrono::milliseconds(Patient_Ms);
constexpr Seconds Impatient = 100ms;

/// Where a packet's header holds its size.
constexpr size_t Size_Offset = 10;

Bytes Bytes_Of(std::string_view text)
{
    return {text.begin(), text.end()};
}

Delivery Instead(std::vector<Piece> pieces)
{
    return [=](const Bytes&) { return pieces; };
}

/// The piece over and over for half a minute, and then the reply, which only an extended deadline lets in.
Delivery After_Chatter(Piece piece)
{
    return [=](Bytes reply) mutable {
        piece.delay = 5ms;
        std::vector<Piece> pieces(6000, piece);
        pieces.push_back({std::move(reply)});
        return pieces;
    };
}

/// The reply lacks its last bytes, and they never come.
Delivery Cut_Short(size_t count)
{
    return [=](Bytes reply) {
        reply.resize(reply.size() - count);
        return std::vector<Piece>{{reply}};
    };
}

/// The reply under another message type, with the length that type gives it: a request's type counts a request's
/// overhead, and a large one has a 32-bit length.
Delivery Under_Type(uint8_t type)
{
    return [=](const Bytes& reply) {
        constexpr size_t Header = 14;
        constexpr size_t Response_Overhead = 5;
        const bool large = type == 5 || type == 6;
        const uint32_t overhead = type == 1 ? 14 : type == 5 ? 16 : type == 6 ? 7 : 5;
        const Bytes fields(reply.begin() + Header + sizeof(uint16_t), reply.end()); // Command number, type, payload.
        const uint32_t length = overhead + static_cast<uint32_t>(fields.size() + sizeof(uint16_t) - Response_Overhead);
        const size_t width = large ? sizeof(uint32_t) : sizeof(uint16_t);

        Bytes packet(reply.begin(), reply.begin() + Header);
        packet.at(0) = type;
        packet.resize(Header + width);
        std::memcpy(&packet.at(Header), &length, width);
        packet.insert(packet.end(), fields.begin(), fields.end());
        const auto size = static_cast<uint32_t>(packet.size());
        std::memcpy(&packet.at(Size_Offset), &size, sizeof size);
        return std::vector<Piece>{{packet}};
    };
}

Delivery Announcing(uint32_t size)
{
    return [=](Bytes reply) {
        std::memcpy(&reply.at(Size_Offset), &size, sizeof size);
        return std::vector<Piece>{{reply}};
    };
}

/// Answers the opening, and from then on, for half a minute, a request that nobody made. It never times out itself.
class Confused_Peer final : public IO::ICommunication {
public:
    void Send(std::span<const uint8_t>) override {}
    std::wstring GetRemoteAddress() const override { return {}; }
    uint16_t GetLocalPort() const override { return 0; }

    Bytes Receive() override
    {
        const int reply = replies_++;
        if (reply < 2)
            return reply == 0 ? Response_Packet(0, Text("name")) : Response_Packet(1, Int16s({1}));
        std::this_thread::sleep_for(5ms);
        return reply < 6000 ? Response_Packet(500, Int32(1)) : Bytes{};
    }

private:
    int replies_ = 0;
};

class Transports : public Communication_Test {
protected:
    /// Opens so that Read_Counter_Within can shorten the timeout of one command. Were it short for all of them, a
    /// busy machine would fail those that are meant to succeed.
    void Open_Adjustable(std::unique_ptr<IO::ICommunication> communication)
    {
        communication_ = communication.get();
        handle = IO::ConnectionRegistry().Insert(IO::Controller(Patient.count(), std::move(communication)));
    }

    void Open_Adjustable(Transport transport)
    {
        VibCloseCommunication(handle);
        const std::wstring host = IO::FromUtf8(controller.Address());
        if (transport == Transport::Serial)
            Open_Adjustable(IO::OpenSerialCommunication(IO::FromUtf8(Serial_Port()), 115200));
        else if (transport == Transport::Tcp)
            Open_Adjustable(IO::OpenTcpCommunication(host, std::make_unique<IO::MsgPacketFormat>()));
        else
            Open_Adjustable(IO::OpenUdpCommunication(host));
    }

    int32_t Read_Counter_Within(Seconds timeout)
    {
        communication_->SetTimeout(timeout.count());
        const int32_t status = Read_Counter();
        communication_->SetTimeout(Patient.count());
        return status;
    }

    int32_t Read_Counter() { return Call(VibSendGetInt32, Counter, &value); }

    /// The next reply lacks its last bytes; they come ahead of the one after it.
    void Hold_Back(size_t count)
    {
        const auto rest = std::make_shared<Bytes>();
        controller.Deliver_Next([=](Bytes reply) {
            const size_t sent = reply.size() - std::min(count, reply.size());
            rest->assign(reply.data() + sent, reply.data() + reply.size());
            reply.resize(sent);
            return std::vector<Piece>(sent > 0, {reply});
        });
        controller.Deliver_Next([=](const Bytes& reply) { return std::vector<Piece>{{*rest}, {reply}}; });
    }

    int32_t value = 0;

private:
    IO::ICommunication* communication_ = nullptr;
};

TEST_F(Transports, A_Late_Reply_Or_Part_Of_One_Is_Never_Taken_For_Data)
{
    constexpr size_t All = 1000;
    const std::pair<Transport, size_t> cases[] = {{Transport::Tcp, 2},    {Transport::Tcp, 15},
                                                  {Transport::Tcp, All},  {Transport::Serial, 5},
                                                  {Transport::Serial, 1}, {Transport::Udp, All}};
    for (const auto& [transport, held_back] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::pair(transport, held_back)));
        Open_Adjustable(transport);
        Hold_Back(held_back);
        value = 0;
        controller.Answer_Next(Int32(Counter_Value));
        controller.Answer_Next(Int32(42));
        EXPECT_EQ(Read_Counter_Within(Impatient), VibStatusTimeout) << Last_Status();
        EXPECT_EQ(value, 0);
        EXPECT_EQ(Read_Counter(), 0) << Last_Status();
        EXPECT_EQ(value, 42);
    }
}

TEST_F(Transports, A_TCP_Reply_That_Is_Never_Finished_Costs_Only_Its_Own_Command)
{
    // The reply has 23 bytes: cut in its value, in its header, and after its first byte.
    for (const size_t held_back : {2U, 15U, 22U}) {
        SCOPED_TRACE(held_back);
        Open_Adjustable(Transport::Tcp);
        controller.Deliver_Next(Cut_Short(held_back));
        controller.Answer_Next(Int32(Counter_Value));
        controller.Answer_Next(Int32(42));
        EXPECT_EQ(Read_Counter_Within(Impatient), VibStatusTimeout);
        EXPECT_EQ(Read_Counter(), 0) << Last_Status();
        EXPECT_EQ(value, 42);
        EXPECT_EQ(Read_Counter(), 0) << Last_Status();
        EXPECT_EQ(value, Counter_Value);
    }
}

TEST_F(Transports, A_TCP_Reply_Of_Any_Type_That_Reads_As_A_Response_Keeps_The_Link_In_Step)
{
    // A request's type gives the length another overhead than the packet's header: still a reply, one after another.
    for (const uint8_t type : {1, 5, 6}) {
        SCOPED_TRACE(int{type});
        Open(Transport::Tcp);
        for (const int32_t answer : {41, 42, 43}) {
            controller.Deliver_Next(Under_Type(type));
            controller.Answer_Next(Int32(answer));
            EXPECT_EQ(Read_Counter(), 0) << Last_Status();
            EXPECT_EQ(value, answer);
        }
    }
}

TEST_F(Transports, A_TCP_Stream_Out_Of_Step_Is_Found_At_The_Next_Reply)
{
    // The late rest of the reply is one byte too long, so the next reply seems to begin with that byte.
    Open_Adjustable(Transport::Tcp);
    controller.Deliver_Next(Cut_Short(2));
    controller.Deliver_Next([](const Bytes& reply) { return std::vector<Piece>{{{0xAA, 0xAA, 0xAA}}, {reply}}; });
    EXPECT_EQ(Read_Counter_Within(Impatient), VibStatusTimeout);
    EXPECT_EQ(Read_Counter(), VibStatusInvalidResponseFormat);
    EXPECT_THAT(Last_Status(), HasSubstr("(The packet framing is lost. The communication must be opened again."));
    EXPECT_EQ(Read_Counter(), VibStatusInvalidResponseFormat);

    Open(Transport::Tcp);
    EXPECT_EQ(Read_Counter(), 0) << Last_Status();
}

TEST_F(Transports, A_Serial_Line_That_Is_Never_Finished_Costs_Only_Its_Own_Command)
{
    // The start of the line comes with the reply before it, so it is there when the short wait begins.
    Open_Adjustable(Transport::Serial);
    controller.Deliver_Next([](Bytes reply) {
        reply.push_back('A');
        return std::vector<Piece>{{reply}};
    });
    controller.Deliver_Next(Instead({}));
    EXPECT_EQ(Read_Counter(), 0);
    EXPECT_EQ(Read_Counter_Within(1s), VibStatusTimeout);
    EXPECT_EQ(Read_Counter(), 0) << Last_Status();
}

TEST_F(Transports, A_Reply_In_Single_Bytes_Is_Put_Together)
{
    // On the serial port the 33 bytes take longer than the timeout, which each of them renews.
    const std::tuple<Transport, std::chrono::milliseconds, Seconds> cases[] = {{Transport::Tcp, 1ms, Patient},
                                                                               {Transport::Serial, 100ms, 3s}};
    for (const auto& [transport, gap, timeout] : cases) {
        Open_Adjustable(transport);
        controller.Deliver_Next([delay = gap](const Bytes& reply) {
            std::vector<Piece> pieces;
            for (const uint8_t byte : reply)
                pieces.push_back({{byte}, delay});
            return pieces;
        });
        value = 0;
        EXPECT_EQ(Read_Counter_Within(timeout), 0) << Last_Status();
        EXPECT_EQ(value, Counter_Value);
    }
}

TEST_F(Transports, Large_Payloads_Cross_The_Network_Whole)
{
    constexpr Item Table{7, 0, 501};
    // Over TCP, three chunks; over UDP, nearly the largest datagram.
    for (const auto& [transport, count] : {std::pair(Transport::Tcp, 150000U), {Transport::Udp, 16240U}}) {
        std::vector<uint32_t> sent(count);
        std::iota(sent.begin(), sent.end(), count);
        controller.Define(Table, {Type::UInt32});
        Open(transport);

        int32_t payload = VibCreatePayloadFromUInt32(sent.data(), count);
        EXPECT_EQ(Call(VibSendSet, Table, payload), 0) << Last_Status();
        VibFreePayload(payload);
        std::vector<uint32_t> received(count);
        EXPECT_EQ(Call(VibSendGet, Table, &payload), 0) << Last_Status();
        EXPECT_EQ(VibGetUInt32FromPayload(payload, received.data(), nullptr, count), 0);
        VibFreePayload(payload);
        EXPECT_TRUE(received == sent);
        EXPECT_EQ(Read_Counter(), 0);
    }
}

TEST_F(Transports, A_Controller_That_Hangs_Up_In_Mid_Reply_Is_A_System_Error)
{
    Open(Transport::Tcp);
    controller.Deliver_Next([](Bytes reply) {
        reply.resize(reply.size() - 2);
        return std::vector<Piece>{{reply}, {.kind = Piece::Hang_Up}};
    });
    EXPECT_EQ(Read_Counter(), VibStatusSystemError);
    EXPECT_EQ(value, 0);
    EXPECT_THAT(Last_Status(), StartsWith("System error. (Failed to read: "));
    EXPECT_THAT(Last_Status(), EndsWith(" - Device Command: 291)"));
    EXPECT_NE(Read_Counter(), 0);
    EXPECT_NE(Read_Counter(), 0);
}

TEST_F(Transports, An_Impossible_Packet_Size_Ends_The_Stream_Until_It_Is_Reopened)
{
    constexpr uint32_t Limit = 64 * 1024 * 1024;
    const std::pair<uint32_t, int32_t> cases[] = {{Limit + 1, VibStatusInvalidResponseFormat},
                                                  {0xFFFFFFFF, VibStatusInvalidResponseFormat},
                                                  {13, VibStatusUnknownSoftwareError}};
    for (const auto& [size, status] : cases) {
        Open(Transport::Tcp);
        EXPECT_EQ(Read_Counter(), 0);
        controller.Deliver_Next(Announcing(size));
        EXPECT_EQ(Read_Counter(), status) << size;
        EXPECT_EQ(Read_Counter(), VibStatusInvalidResponseFormat) << size;
    }

    Open_Adjustable(Transport::Tcp);
    controller.Deliver_Next(Announcing(Limit));
    EXPECT_EQ(Read_Counter_Within(Impatient), VibStatusTimeout);
}

TEST_F(Transports, Chatter_On_A_Serial_Port_Does_Not_Renew_The_Timeout)
{
    Open_Adjustable(Transport::Serial);
    controller.Deliver_Next(After_Chatter({Bytes_Of("21.5")}));
    EXPECT_EQ(Read_Counter_Within(Impatient), VibStatusTimeout) << Last_Status();
}

TEST_F(Transports, A_Serial_Line_Beyond_The_Size_Limit_Is_Refused_And_Skipped)
{
    IO::Controller link(Patient.count(), IO::OpenSerialCommunication(IO::FromUtf8(Serial_Port()), 115200, 30));
    const auto read = [&] { return link.Get<std::string>({IO::DeviceType::Controller}, IO::DeviceCommand::Name); };

    controller.Answer_Next(Text("eleven char"));
    EXPECT_EQ(read(), "eleven char");
    controller.Answer_Next(Text("twelve chars"));
    EXPECT_THAT(read, testing::Throws<IO::CommunicationException>(testing::Property(
                          &IO::CommunicationException::GetCode, IO::StatusCode::InvalidResponseFormat)));
    EXPECT_EQ(read(), "RAZ-E-110");
}

TEST_F(Transports, A_Serial_Line_That_Is_No_Packet_Fails_One_Command)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AAAAA\n", "Invalid response format: The device sent a response with an invalid format. ( - Device"},
        {"AAA\r\n", "attempt to decode a value not in base64 char set"},
        {"\n", "Timeout: The device is not responding within the timeout. A command was sent to the device but it is "
               "not responding. ( - Device Command: 291)"}};
    Open(Transport::Serial);
    for (const auto& [line, status] : cases) {
        controller.Deliver_Next(Instead({{Bytes_Of(line)}}));
        EXPECT_NE(Read_Counter(), 0);
        EXPECT_THAT(Last_Status(), StartsWith(status));
        EXPECT_EQ(Read_Counter(), 0);
    }
}

TEST_F(Transports, Only_The_Controllers_Own_Datagrams_Count)
{
    Open(Transport::Udp);
    controller.Deliver_Next([](const Bytes& reply) {
        Bytes forged = reply;
        forged.back() = 0;
        return std::vector<Piece>{{.kind = Piece::From_Stranger}, {forged, 0ms, Piece::From_Stranger}, {reply}};
    });
    EXPECT_EQ(Read_Counter(), 0) << Last_Status();
    EXPECT_EQ(value, Counter_Value);

    controller.Deliver_Next(Instead({Piece{}}));
    EXPECT_EQ(Read_Counter(), VibStatusSystemError);
    EXPECT_THAT(Last_Status(), HasSubstr("Failed to read: "));

    Open_Adjustable(Transport::Udp);
    controller.Deliver_Next(After_Chatter({Bytes_Of("hello"), 0ms, Piece::From_Stranger}));
    EXPECT_EQ(Read_Counter_Within(Impatient), VibStatusTimeout);
}

TEST_F(Transports, Answers_To_Other_Requests_Do_Not_Renew_The_Timeout)
{
    Open_Adjustable(std::make_unique<Confused_Peer>());
    EXPECT_EQ(Read_Counter_Within(Impatient), VibStatusTimeout);
    EXPECT_THAT(Last_Status(), EndsWith("(Collecting the response packet has been timed out. - Device Command: 291)"));
}

TEST_F(Transports, A_Host_Is_Found_By_Its_Name)
{
    using boost::asio::ip::tcp;
    boost::asio::io_context context;
    boost::system::error_code error;
    if (tcp::resolver(context).resolve(tcp::v4(), "localhost", "", tcp::resolver::address_configured, error).empty())
        GTEST_SKIP() << "A machine that has only its loopback resolves no names.";

    for (const auto open : {VibOpenTcpEthernetCommunication, VibOpenUdpEthernetCommunication}) {
        ASSERT_EQ(open(&handle, "localhost", Patient_Ms), 0) << Last_Status();
        char address[16] = "";
        VibDeviceIPAddress(handle, address, sizeof address);
        EXPECT_STREQ(address, "127.0.0.1");
        VibCloseCommunication(handle);
    }
}

TEST_F(Transports, A_Peer_That_Cannot_Be_Reached_Is_A_System_Error)
{
    EXPECT_EQ(VibOpenSerialCommunication(&handle, "COM99", 9600, Patient_Ms), VibStatusSystemError);
    EXPECT_THAT(Last_Status(), StartsWith("System error. (open: "));
    // No simulated controller, of any suite, listens there.
    EXPECT_EQ(VibOpenTcpEthernetCommunication(&handle, "127.0.0.254", Patient_Ms), VibStatusSystemError);
    EXPECT_THAT(Last_Status(), StartsWith("System error. (connect: "));

    // An IPv6 address is refused without asking a name server.
    for (const auto open : {VibOpenTcpEthernetCommunication, VibOpenUdpEthernetCommunication}) {
        EXPECT_EQ(open(&handle, "::1", Patient_Ms), VibStatusSystemError);
        EXPECT_THAT(Last_Status(), StartsWith("System error. (Failed to resolve hostname: resolve: "));
    }
    EXPECT_EQ(handle, 0);
}

} // namespace
} // namespace vibrometer_test
