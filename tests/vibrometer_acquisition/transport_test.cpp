// The TCP stream and its framing, and the UDP port that controllers share.
#include "tests/vibrometer_acquisition/rig.h"
#include "vibrometer_io/acquisition/data_acquisition_header.h"
#include "vibrometer_io/acquisition/tcp_data_acquisition.h"

#include <gsl/util>

#include <iostream>
#include <sstream>

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vib_test {
namespace {

/// Collects the standard wide output. It may be read, and must end, only when no acquisition is open.
class Captured_Output {
public:
    ~Captured_Output() { std::wcout.rdbuf(original_); }
    std::wstring Text() const { return text_.str(); }

private:
    std::wstringbuf text_;
    std::wstreambuf* original_ = std::wcout.rdbuf(&text_);
};

TEST(TCP_Stream, Packets_Are_Found_Wherever_The_Reads_End)
{
    Rig rig(3, TCP);
    ASSERT_OK(rig.Open_And_Start());
    Bytes stream;
    for (int k = 0; k < 8; ++k)
        std::ranges::copy(rig.device.Next_Packet().Encode(), std::back_inserter(stream));

    // Each piece ends so far into a packet, and is handled before the next is sent.
    size_t sent = 0;
    size_t whole_packets = 0;
    for (const size_t excess : {1, 7, 8, 23, 24, 1451, 0}) {
        const size_t end = ++whole_packets * 1452 + excess;
        rig.device.Send(std::span(stream).subspan(sent, end - sent));
        sent = end;
        rig.Expect_Frames((whole_packets - 1) * Packet_Frames, Packet_Frames);
        EXPECT_EQ(rig.Available(), 0U);
    }
}

TEST(TCP_Stream, A_Packet_May_Be_Larger_Than_Any_Read)
{
    Rig rig(4, TCP);
    ASSERT_OK(rig.Open_And_Start(30'000));
    for (const uint32_t frames : {10, 20'000, 10})
        rig.device.Send(rig.device.Next_Packet(frames));
    rig.Expect_Frames(0, 20'020);
}

TEST(TCP_Stream, A_Broken_Connection_Is_Made_Again_And_Its_Half_Packet_Counts_As_Lost)
{
    for (const int16_t format : {3, 4}) {
        Rig rig(format, TCP);
        ASSERT_OK(rig.Open_And_Start());
        rig.device.Send(rig.device.Next_Packet(Packet_Frames));
        rig.Expect_Frames(0, Packet_Frames);
        const Bytes broken = rig.device.Next_Packet().Encode();
        rig.device.Send(std::span(broken).first(700));
        rig.device.Cut_Connection();
        rig.device.Send_Next(1);

        if (format == 4) {
            EXPECT_STATUS(rig.Read(1), Fails(2011, "(Unexpected packet loss detected.)"));
        } else {
            ASSERT_OK(rig.Read(Packet_Frames));
            EXPECT_EQ(rig.Values(Received), Samples(Packet_Frames, 0));
            rig.Expect_Frames(2 * Packet_Frames, Packet_Frames);
        }
    }
}

TEST(TCP_Stream, A_Refused_Connection_Is_Tried_Until_It_Works_Or_The_Host_Closes)
{
    Rig rig(3, TCP);
    rig.device.Unplug();
    ASSERT_OK(rig.Open_And_Start());
    EXPECT_STATUS(rig.Read(1, 20), Fails(2008));
    rig.Close();

    ASSERT_OK(rig.Open_And_Start());
    EXPECT_STATUS(rig.Read(1, 250), Fails(2008));
    rig.device.Plug_In();
    rig.device.Send_Next(1);
    rig.Expect_Frames(0, Packet_Frames);
}

TEST(TCP_Stream, Pauses_Before_A_New_Connection_Unless_It_Is_Stopped)
{
    using namespace Vibrometer::IO;
    const auto controller = Stream_Link::Open(TCP, "127.0.0.2");
    const auto client = CreateTcpDataAcquisition(L"127.0.0.2", std::make_unique<DataAcquisitionPacketFormat>(), 24h);
    ServiceThread thread(*client);
    thread.Start();
    ASSERT_TRUE(controller->Send(Bytes{3}, std::chrono::milliseconds(Patience_Ms)));

    controller->Cut();
    EXPECT_FALSE(controller->Send(Bytes{3}, 200ms)) << "it has connected again";
    thread.Stop(); // Would take a day if it sat the pause out.
}

TEST(TCP_Stream, Lost_Framing_Fails_Every_Read_Until_The_Host_Opens_Again)
{
    const struct {
        Bytes start;
        std::string text;
    } cases[] = {
        {{9, 0, 0, 0, 0, 0, 0, 0}, "Load packet length: Data acquisition protocol type not supported: 9"},
        {{4, 0, 32, 0, 0xE4, 0xFF, 0xFF, 0xFF}, "Load packet length: Impossible packet length: 4294967300"},
        {{4, 0, 32, 0, 0xE1, 0xFF, 0xFF, 0x03}, "Load packet length: Impossible packet length: 67108865"},
        {{4, 0, 2, 0, 2, 0, 0, 0}, "Load packet length: Impossible packet length: 4"},
    };
    Rig rig(4, TCP);
    uint64_t first = 0;
    for (const auto& [start, text] : cases) {
        const Captured_Output output;
        const auto close = gsl::finally([&] { rig.Close(); });
        ASSERT_OK(rig.Open_And_Start());
        Bytes bytes = rig.device.Next_Packet().Encode();
        bytes.insert(bytes.end(), start.begin(), start.end());
        rig.device.Send(bytes);

        rig.Expect_Frames(first, 80);
        EXPECT_STATUS(rig.Read(1), Fails(2011, text));
        ASSERT_OK(rig.Start());
        EXPECT_STATUS(VibReadAvailableData(rig.acquisition, 1, nullptr), Fails(2011, text));
        rig.Close();
        EXPECT_EQ(output.Text(), L"TCP data acuqisition failed: " + std::wstring(text.begin(), text.end()) + L'\n');
        first += 80;
    }
}

TEST(TCP_Stream, Each_Acquisition_Has_A_Connection_Of_Its_Own)
{
    Rig rig(3, TCP);
    ASSERT_OK(rig.Open_And_Start());
    rig.device.Send_Next(1);
    ASSERT_TRUE(rig.Await(Packet_Frames));
    const int32_t earlier = rig.acquisition;

    EXPECT_OK(rig.Open_And_Start());
    rig.device.Send_Next(1);
    rig.Expect_Frames(Packet_Frames, Packet_Frames);
    rig.Close();
    rig.acquisition = earlier;
    rig.Expect_Frames(0, Packet_Frames);
}

TEST(UDP_Port, Is_Shared_By_Controllers_And_Released_With_The_Last)
{
    Rig a(5, UDP, "127.0.0.2");
    Rig b(4, UDP, "127.0.10.200");
    ASSERT_OK(a.Open_And_Start());
    ASSERT_OK(b.Open_And_Start());
    int32_t second = 1;
    EXPECT_STATUS(VibOpenDataAcquisition(&second, a.communication, 100),
                  Fails(2001, "(Listener for this IP address already opened.)"));
    EXPECT_EQ(second, 0);

    for (int k = 0; k < 3; ++k) {
        a.device.Send_Next(1);
        b.device.Send_Next(1);
    }
    a.Expect_Frames(0, 3 * Packet_Frames);
    a.Close();
    b.device.Send(b.device.Next_Packet(3637)); // As many as a datagram can hold.
    b.Expect_Frames(0, 240 + 3637);
    b.Close();

    ASSERT_OK(a.Open_And_Start());
    a.device.Send_Next(1);
    a.Expect_Frames(3 * Packet_Frames, Packet_Frames);
}

TEST(UDP_Port, A_Source_That_Waits_For_Room_Does_Not_Block_The_Host)
{
    Rig waiting(4, UDP, "127.0.0.2");
    Rig other(3, UDP, "127.0.0.3");
    const auto fill_ring = [&] {
        waiting.device.Send_Next(1);
        ASSERT_TRUE(waiting.Await(10));
    };
    ASSERT_OK(waiting.Open_And_Start(10));
    fill_ring();
    ASSERT_OK(other.Open_And_Start());
    other.Close();
    ASSERT_OK(other.Open_And_Start());

    // Restarting, stopping and closing each let the listener go on to the other controller.
    const std::function<void()> releases[] = {
        [&] { EXPECT_OK(waiting.Start()); },
        [&] {
            fill_ring();
            EXPECT_OK(waiting.Stop());
        },
        [&] {
            EXPECT_OK(waiting.Start());
            fill_ring();
            waiting.Close();
        },
    };
    uint64_t first = 0;
    for (const auto& release : releases) {
        release();
        other.device.Send_Next(1);
        other.Expect_Frames(std::exchange(first, first + Packet_Frames), Packet_Frames);
    }
}

#ifndef _WIN32

/// Makes the library's socket send to a port where nobody listens, so that its next receive is refused.
/// The bare system calls keep this meddling from ThreadSanitizer, which would rightly call it a race.
void Break_Listening_Socket()
{
    for (int descriptor = 0; descriptor < 1024; ++descriptor) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (getsockname(descriptor, generic, &size) != 0 || address.sin_port != htons(Stream_Port))
            continue;
        address = {AF_INET, htons(Stream_Port + 1), {htonl(INADDR_LOOPBACK)}};
        ASSERT_EQ(syscall(SYS_connect, descriptor, generic, size), 0);
        ASSERT_EQ(syscall(SYS_write, descriptor, "", 1), 1);
        return;
    }
    FAIL() << "the port is not bound";
}

TEST(UDP_Port, A_Failed_Socket_Fails_All_Its_Sources_And_Is_Replaced_For_The_Next)
{
    const Captured_Output output;
    {
        Rig a(3, UDP, "127.0.0.2");
        Rig b(3, UDP, "127.0.0.3");
        ASSERT_OK(a.Open_And_Start());
        ASSERT_OK(b.Open_And_Start());
        Break_Listening_Socket();
        EXPECT_STATUS(a.Read(1), Fails(2004));

        a.Close();
        ASSERT_OK(a.Open_And_Start());
        a.device.Send_Next(1);
        a.Expect_Frames(0, Packet_Frames);
        ASSERT_OK(b.Start());
        EXPECT_STATUS(b.Read(1), Fails(2004));
    }
    EXPECT_TRUE(output.Text().starts_with(L"UDP data acuqisition failed: "));
}

#endif

} // namespace
} // namespace vib_test
