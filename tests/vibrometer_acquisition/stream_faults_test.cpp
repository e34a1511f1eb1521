// Packets that are lost, repeated, late or wrong.
#include "tests/vibrometer_acquisition/rig.h"

namespace vib_test {
namespace {

// Sends six packets with faults and expects the frame count to come out as if all had arrived,
// with zeros in every channel where data is missing.
void Expect_Gap_Filled_And_Marked(bool host_chooses_channels)
{
    Rig rig(5, UDP);
    if (host_chooses_channels) {
        rig.device.Offer(Velocity, {0});
        rig.device.Offer(Nine_Bit, {0});
    }
    ASSERT_OK(rig.Open_And_Start());
    std::vector<Stream_Packet> packets(6);
    std::ranges::generate(packets, [&] { return rig.device.Next_Packet(); });
    // Packet 2 is never sent, and 3 comes only after 4, when its place has already been filled.
    // Packets 1 and 4 come twice. So 2 and 3 are the gap, and the second copies must add nothing.
    for (const int k : {0, 1, 1, 4, 3, 4, 5})
        rig.device.Send(packets[k]);
    ASSERT_OK(rig.Read(6 * Packet_Frames));

    const auto unless_lost = [](auto sample) {
        // Integer division picks out the gap: packets 2 and 3 both give 1 when halved, packets 1
        // and 4 give 0 and 2.
        return Sequence(0, 6 * Packet_Frames, [=](uint64_t n) { return n / Packet_Frames / 2 == 1 ? 0 : sample(n); });
    };
    EXPECT_EQ(rig.Values(Received), unless_lost([](uint64_t) { return 1; }));
    EXPECT_EQ(rig.Values(Velocity), unless_lost(Signal_16));
    EXPECT_EQ(rig.Values(Nine_Bit), unless_lost(Nine_Bit_Value));
    // Not a single frame may be left over from the repeated or late packets.
    EXPECT_STATUS(rig.Read(1, 0), Fails(2008));
}

TEST(Stream_Faults, REV_500_Fills_And_Marks_A_Gap_And_Drops_What_Comes_Late_Or_Twice)
{
    for (const bool host_chooses_channels : {false, true}) {
        SCOPED_TRACE(host_chooses_channels);
        Expect_Gap_Filled_And_Marked(host_chooses_channels);
    }
}

// Slips packets that must have no effect between two good ones. Were one of them taken for data or
// for a current error, the run would end, since format 4 tolerates no break in the packet counter.
TEST(Stream_Faults, Skipped_And_Foreign_Packets_Are_Ignored)
{
    Rig rig(4, UDP);
    Streaming_Controller stranger(3, UDP, "127.0.0.20");
    ASSERT_OK(rig.Open_And_Start());
    rig.device.Send_Next(1);

    Stream_Packet next = rig.device.Next_Packet();
    rig.device.Send({.format = 3, .kind = Stream_Packet::Skipped, .payload = {1}});
    rig.device.Send({.format = 4, .kind = Stream_Packet::Skipped, .stream_id = next.stream_id, .payload = {1}});
    // An error packet counts only under the current stream ID; this one bears the ID before it.
    rig.device.Send({.format = 4, .kind = Stream_Packet::Error, .stream_id = next.stream_id - 1});
    stranger.Send(Bytes{1, 2, 3});
    // This second kind of data packet is accepted like the usual one, which gives 2 times 80
    // frames.
    next.kind = Stream_Packet::Other_Data;
    rig.device.Send(next);
    rig.Expect_Frames(0, 160);
}

// One way to ruin a packet: spoil returns the bytes to send in its place, and code and detail are
// what later reads must report.
struct Spoiled {
    std::function<Bytes(Stream_Packet)> spoil;
    int32_t code;
    std::string detail;
};

// Edits the fields before encoding, so the header is written to suit the changed payload. Its
// counterpart Garbled edits the finished bytes, so header and payload can contradict each other.
auto Changed(const std::function<void(Stream_Packet&)>& change)
{
    return [=](Stream_Packet packet) {
        change(packet);
        return packet.Encode();
    };
}

auto Garbled(const std::function<void(Bytes&)>& change)
{
    return [=](const Stream_Packet& packet) {
        Bytes bytes = packet.Encode();
        change(bytes);
        return bytes;
    };
}

// The packet keeps its counter and stream ID, so that it is taken as an error of the current run.
Spoiled Error_Packet(const Bytes& payload, const std::string& text)
{
    const auto change = [=](Stream_Packet& packet) {
        packet.kind = Stream_Packet::Error;
        packet.payload = payload;
    };
    return {Changed(change), 2011, "(Error packet received: " + text + ")"};
}

/// What came before the fault is delivered, then the fault again and again, and nothing that came after it.
void Expect_Each_To_End_A_Run(int16_t format, const std::vector<Spoiled>& faults)
{
    Rig rig(format, UDP);
    ASSERT_OK(rig.Open());
    const uint32_t frames = format == 4 ? 80 : Packet_Frames;
    // Datagrams are handled in order, so the witness's frames show that all before them have been.
    Rig witness(3, UDP, "127.0.0.3");
    ASSERT_OK(witness.Open_And_Start());

    uint64_t first = 0;
    for (const auto& [spoil, code, detail] : faults) {
        SCOPED_TRACE(detail);
        // Each start must clear the fault of the pass before, or the first read would fail with
        // the old text.
        ASSERT_OK(rig.Start());
        rig.device.Send_Next(1);
        const Stream_Packet packet = rig.device.Next_Packet();
        rig.device.Send(spoil(packet));
        // The same packet unspoiled would continue the stream perfectly, so only the ended run can
        // keep its frames out.
        rig.device.Send(packet);
        witness.device.Send_Next(1);
        ASSERT_OK(witness.Read(Packet_Frames));

        // Asks for one frame more than came before the fault. The read must report the fault
        // instead of waiting, and leave those frames for the next line.
        EXPECT_STATUS(rig.Read(frames + 1), Fails(code, detail));
        rig.Expect_Frames(first, frames);
        uint32_t read = 1;
        EXPECT_STATUS(VibReadAvailableData(rig.acquisition, 100, &read), Fails(code, detail));
        EXPECT_EQ(read, 0U);
        ASSERT_OK(rig.Stop());
        // Each pass uses up two packets, of which only the first is delivered. In format 4 the
        // second fault therefore starts at frame 160.
        first += 2 * frames;
    }
}

// Payloads of 1424 and 1432 bytes are both refused, so the length must match exactly and is no
// mere maximum. An error code may come as one byte or as four, and an empty error packet has a
// text of its own.
TEST(Stream_Faults, REV_500_Reports_A_Wrong_Packet_Until_The_Next_Start)
{
    const std::string policy =
        "(The received payload does not match the specified length defined in the channel policy.)";
    Expect_Each_To_End_A_Run(
        3, {
               {Changed([](auto& p) { p.format = 5; }), 2002,
                "(The channel policy does not match the received data format.)"},
               {Changed([](auto& p) { p.format = 9; }), 2011,
                "(Load header: Data acquisition protocol type not supported: 9)"},
               {Changed([](auto& p) { p.kind = 2; }), 2011, "(The received packet is not a data packet.)"},
               {Changed([](auto& p) { p.payload.resize(1424); }), 2011, policy},
               {Changed([](auto& p) { p.payload.resize(1432); }), 2011, policy},
               {Garbled([](Bytes& b) { b.pop_back(); }), 2011,
                "(The received payload does not match the specified length defined in the header.)"},
               {Garbled([](Bytes& b) { b.resize(23); }), 2011, "(Reading binary data out of range."},
               Error_Packet({0}, "Unknown error."),
               Error_Packet({1, 0, 0, 0}, "Generator buffer underflow."),
               Error_Packet({7}, "Error code = 7"),
               Error_Packet({255}, "No error."),
               Error_Packet({}, "No error code received."),
           });
}

// Unlike REV-500, a gap is not filled here but ends the run, whether the counter is ahead or
// behind. The jump by 2 to the power of 32 leaves the low 32 bits unchanged, so the whole counter
// has to be compared.
TEST(Stream_Faults, RAZ_E_110_Reports_A_Gap_Or_A_Wrong_Packet_Until_The_Next_Start)
{
    Expect_Each_To_End_A_Run(
        4, {
               {Changed([](auto& p) { ++p.counter; }), 2011, "(Unexpected packet loss detected.)"},
               {Changed([](auto& p) { --p.counter; }), 2011, "(Unexpected packet loss detected.)"},
               {Changed([](auto& p) { p.counter += 1ULL << 32; }), 2011, "(Unexpected packet loss detected.)"},
               {Changed([](auto& p) { p.payload.pop_back(); }), 2011,
                "(The received payload size does not match to the expected sample format.)"},
               {Garbled([](Bytes& b) { b[2] = 36; }), 2011, "(The header has not the expected header length.)"},
               Error_Packet({5}, "Data acquisition internal buffer overflow."),
               Error_Packet({6}, "Data acquisition internal data loss."),
           });
}

/// The next packets, under the stream ID that the controller's setting holds now, as though it had been switched on.
void Stream_As_If_On(Streaming_Controller& device, int packet_count)
{
    // The setting is signed and the packet's field unsigned; the cast keeps the bits, so an ID
    // with the top bit set still matches.
    const auto stream_id = static_cast<uint32_t>(device.Current(daq::Stream_ID).Elements<int32_t>().at(0));
    for (int k = 0; k < packet_count; ++k) {
        Stream_Packet packet = device.Next_Packet();
        packet.stream_id = stream_id;
        device.Send(packet);
    }
}

TEST(Stream_Faults, A_Buffer_That_No_Read_Can_Empty_Does_Not_Hold_Up_Other_Controllers)
{
    const struct {
        const char* state;
        std::function<int32_t(Rig&)> set_up;
        // What set_up must return; the refused mode makes the third start fail with 7.
        int32_t status;
    } cases[] = {
        {"opened but not started", [](Rig& rig) { return rig.Open(80); }, 0},
        {"started without room", [](Rig& rig) { return rig.Open_And_Start(0); }, 0},
        {"whose start failed",
         [](Rig& rig) {
             rig.device.Define(daq::Mode, Int16s({0}), Verb::Get_Dev_Info); // "DAQ" is refused.
             return rig.Open_And_Start(80);
         },
         7},
    };
    for (const auto& [state, set_up, status] : cases) {
        SCOPED_TRACE(state);
        Rig stuck(4, UDP, "127.0.0.2");
        Rig other(4, UDP, "127.0.0.3");
        ASSERT_OK(stuck.Open_And_Start()); // An earlier session leaves it streaming.
        stuck.Close();
        EXPECT_EQ(set_up(stuck), status);
        ASSERT_OK(other.Open_And_Start());
        // The stuck controller sends 160 frames, and nobody reads them. If receiving waited for
        // room, the other controller's read below would time out.
        Stream_As_If_On(stuck.device, 2); // Frames for twice its room.
        other.device.Send_Next(1);
        other.Expect_Frames(0, 80);
    }
}

// Two packets of 357 frames make 714 for a ring of 500, so 143 frames of the second fit and 214 do
// not. With the huge gap, the number of missing frames exceeds 64 bits, and the answer must still
// be an overflow.
TEST(Stream_Faults, REV_500_Overflows_A_Full_Ring_With_Frames_Or_With_An_Endless_Gap)
{
    for (const uint64_t gap : {0ULL, 1ULL << 62}) {
        Rig rig(3, TCP);
        ASSERT_OK(rig.Open_And_Start(500));
        rig.device.Send_Next(1);
        Stream_Packet second = rig.device.Next_Packet();
        second.counter += gap;
        rig.device.Send(second);

        if (gap == 0) {
            // The ring must fill up before anything is read, since an earlier read would make room
            // for the rest.
            ASSERT_TRUE(rig.Await(500));
            rig.Expect_Frames(0, 500);
        }
        // The frames that fitted were delivered first; from then on the overflow is reported.
        EXPECT_STATUS(rig.Read(500), Fails(2007, "(buffer overflow)"));
    }
}

} // namespace
} // namespace vib_test
