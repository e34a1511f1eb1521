// Opening, starting, stopping and closing.
#include "tests/vibrometer_acquisition/rig.h"

#include <random>

namespace vib_test {
namespace {

/// Verb, device type, command and tag.
using Asked = std::tuple<Verb, int, int, int>;

// Turns the requests since the last call into tuples that compare easily. Taking them empties the
// device's log, so each call covers just the step before it.
std::vector<Asked> Take_Asked(Rig& rig)
{
    std::vector<Asked> asked;
    for (const Request& request : rig.device.Take_Requests())
        asked.emplace_back(request.verb, request.item.device_type, request.item.command, request.item.tag);
    return asked;
}

TEST(Lifecycle, Opening_Asks_For_The_Set_Up_And_Only_Start_And_Stop_Switch_The_Stream)
{
    using enum Verb;
    // An open asks for four common items, then for those under once, then for those under
    // at_each_start. A start asks for the last group again, so it picks up channels and rates
    // changed since the opening.
    const struct {
        int16_t format;
        std::vector<Asked> once, at_each_start;
    } cases[] = {
        {3,
         {{Get, 18, 592, 1}},
         {{Get, 18, 34, 1}, {Get, 18, 592, 1}, {Get, 7, 34, 1}, {Get, 1, 32, 1}, {Get, 7, 796, 1}}},
        {4,
         {{Get, 18, 986, 1}, {Get_Value_List, 18, 920, 1}},
         {{Get, 18, 918, 1},
          {Get, 18, 978, 1},
          {Get, 18, 978, 25},
          {Get, 18, 978, 28},
          {Get, 18, 978, 26},
          {Get, 18, 978, 27},
          {Get, 18, 978, 24},
          {Get, 18, 988, 1},
          {Get, 18, 920, 1}}},
    };
    for (auto [format, once, at_each_start] : cases) {
        Rig rig(format, UDP);
        std::vector<Asked> opening{{Get, 1, 32, 1}, {Get, 1, 34, 1}, {Get_Value_List, 18, 86, 1}, {Get, 18, 592, 1}};
        opening.insert(opening.end(), once.begin(), once.end());
        opening.insert(opening.end(), at_each_start.begin(), at_each_start.end());
        ASSERT_OK(rig.Open());
        EXPECT_EQ(Take_Asked(rig), opening);

        at_each_start.emplace_back(Set, 18, 86, 1);
        std::vector<Asked> first_start = at_each_start;
        if (format == 4) // It may still stream the layout that an earlier session left, so it is switched off first.
            first_start.insert(first_start.begin(), {Set, 18, 86, 1});
        ASSERT_OK(rig.Start());
        EXPECT_EQ(Take_Asked(rig), first_start);
        ASSERT_OK(rig.Stop());
        EXPECT_EQ(rig.device.Current_Item(daq::Mode), "Off");
        // Drops the requests of the stop, so that the next list holds the second start alone.
        rig.device.Take_Requests();
        ASSERT_OK(rig.Start());
        EXPECT_EQ(Take_Asked(rig), at_each_start);
        rig.Close();
        // Closing does not stop the stream: the controller stays in its DAQ mode, and a later
        // session may find it running.
        EXPECT_EQ(rig.device.Current_Item(daq::Mode), "DAQ");
    }
}

TEST(Lifecycle, Opening_Refuses_A_Controller_That_Cannot_Stream)
{
    using Change = std::function<void(Controller&)>;
    // The item and the value are captured by copy, because the returned function runs after these
    // arguments are gone.
    const auto define = [](Item item, const Value& value) -> Change {
        return [=](Controller& device) { device.Define(item, value); };
    };
    const struct {
        int16_t format;
        Change change;
        int32_t code;
        std::string text;
    } cases[] = {
        {3, define({1, 0, 32}, Int16s({1, 7})), 2011, "(Device has no digital data acquisition interface.)"},
        {3, define(daq::Data_Format, Int16(6)), 2000, "No deinterlacer implemented for protocol type: 6"},
        {3, define({7, 0, 796}, Int16(0)), 2000, "Channel activation not able to find active output."},
        {4, define(daq::Base_Rate, Int32(0)), 2011, "base sample rate"},
        {4, define(daq::Base_Rate, Int32(-50'000)), 2011, "base sample rate"},
        {4, define(daq::Signal_Rate, Int32(49'999)), 2011, "frame size"},
        {4, define(daq::Signal_Rate, Int32(-200'000)), 2011, "frame size"},
        {4,
         [](Controller& device) { // Four times this wraps to 4.
             // 0x40000001 * 4 is 4,294,967,300, or 2^32 + 4, so a size computed in 32 bits would
             // pass for a tiny frame.
             device.Define(daq::Base_Rate, Int32(1));
             device.Define(daq::Signal_Rate, Int32(0x40000001));
         },
         2011, "frame size"},
        {4, [](Controller& device) { device.Remove(daq::Stream_ID); }, 5, "(Device command: 988)"},
    };
    for (const auto& [format, change, code, text] : cases) {
        Rig rig(format, UDP);
        change(rig.device);
        // Not 0 beforehand, so that the 0 checked below must have been written by the failed open.
        rig.acquisition = 7;
        EXPECT_STATUS(rig.Open(), Fails(code, text));
        EXPECT_EQ(rig.acquisition, 0);
    }
}

TEST(Lifecycle, Opening_Refuses_A_Serial_Port_Before_Asking_Anything)
{
    Rig rig(3, UDP);
    VibCloseCommunication(rig.communication);
    ASSERT_OK(
        VibOpenSerialCommunication(&rig.communication, rig.device.Attach_Serial_Port().c_str(), 115200, Patience_Ms));
    // Drops whatever opening the serial link may have asked, as the log has to stay empty from
    // here.
    rig.device.Take_Requests();
    EXPECT_STATUS(rig.Open(), Fails(2001, "(Communication is not a network communication.)"));
    EXPECT_TRUE(rig.device.Take_Requests().empty());
}

TEST(Lifecycle, Opening_Refuses_A_Ring_That_Its_Counters_Cannot_Span)
{
    Rig rig(3, UDP);
    // Multiplied by a frame's size in 32 bits, such capacities can come out small: 0x40000001 * 4
    // leaves 4. The refused opens use up no handle, as the next one gets 1.
    for (const uint32_t capacity : {0x20000000U, 0x40000001U, UINT32_MAX})
        EXPECT_STATUS(rig.Open(capacity), Fails(2006));
    EXPECT_OK(rig.Open());
    EXPECT_EQ(rig.acquisition, 1);
}

TEST(Lifecycle, Reads_Need_A_Start_Which_Forgets_The_Run_Before)
{
    Rig rig(3, UDP);
    const auto expect_refusals = [&] {
        const auto not_started = Fails(2001, "(Acquisition not started.)");
        EXPECT_STATUS(rig.Read(1), not_started);
        EXPECT_STATUS(VibReadAvailableData(rig.acquisition, 1, nullptr), not_started);
        EXPECT_STATUS(VibNextDataAcquisitionBlock(rig.acquisition), not_started);
    };
    ASSERT_OK(rig.Open());
    // The first packet is held back and the one after it arrives before the start. If the start
    // kept the old run's position, this packet would then come too late; instead the new run
    // begins with its frame 0.
    const Stream_Packet oldest = rig.device.Next_Packet();
    rig.device.Send_Next(1);
    // Frames are taken in before any start, but reading them is refused.
    ASSERT_TRUE(rig.Await(Packet_Frames));
    expect_refusals();

    ASSERT_OK(rig.Start());
    EXPECT_EQ(rig.Available(), 0U);
    rig.device.Send(oldest);
    rig.Expect_Frames(0, 100);
    ASSERT_OK(rig.Stop());
    expect_refusals();
}

TEST(Lifecycle, A_Failed_Restart_Leaves_It_Stopped_With_The_Old_Layout)
{
    Rig rig(4, UDP);
    ASSERT_OK(rig.Open_And_Start(100'000));
    rig.device.Send_Next(1);
    ASSERT_TRUE(rig.Await(80));
    // Reading is refused after each failure, and frames_left tells how far the restart got: 80
    // while the frames of the old run are untouched, 0 once they were dropped for the new one.
    const auto expect_failure = [&](int32_t code, uint32_t frames_left) {
        EXPECT_STATUS(rig.Start(), Fails(code));
        EXPECT_STATUS(rig.Read(1), Fails(2001, "(Acquisition not started.)"));
        EXPECT_EQ(rig.Available(), frames_left);
    };

    rig.device.Define(daq::Signal_Rate, Int32(2'000'000'000)); // The ring would be too large.
    expect_failure(2006, 80);
    rig.device.Define(daq::Signal_Rate, Int32(50'000));
    rig.device.Remove(daq::Stream_ID); // Asked for after the channels.
    expect_failure(5, 80);
    rig.device.Define(daq::Stream_ID, Int32(1));
    rig.device.Define(daq::Mode, Int16s({0}), Verb::Get_Dev_Info); // "DAQ" is refused.
    expect_failure(7, 0);
}

TEST(Lifecycle, A_Restart_Takes_No_Frame_Of_The_Layout_Before_It)
{
    // Restarted while running, or by a session after the one that left it running.
    for (const auto& [transport, reopened] : {std::pair(UDP, false), {TCP, false}, {UDP, true}}) {
        SCOPED_TRACE(reopened ? "reopened" : "restarted");
        Rig rig(4, transport);
        ASSERT_OK(rig.Open_And_Start());
        rig.device.Send_Next(1);
        rig.Expect_Frames(0, 80);
        // Both layouts fill 1440 bytes, since 80 * 18 and 90 * 16 are equal, so the packet's size
        // cannot show that it belongs to the old one.
        const Stream_Packet in_flight = rig.device.Next_Packet(); // 80 frames of 18 bytes, or 90 of 16.
        ASSERT_OK(VibChannelActivationDisableChannel(rig.communication, Nine_Bit, 0));
        if (reopened) {
            rig.Close();
            ASSERT_OK(rig.Open());
        }

        ASSERT_OK(rig.Start());
        rig.device.Send(in_flight);
        rig.device.Send_Next(1);
        // Frames 0 to 79 were read and 80 to 159 are in the packet in flight, so the new run has
        // to begin with 160.
        rig.Expect_Frames(160, 80);
        EXPECT_EQ(rig.Available(), 0U);
    }
}

TEST(Lifecycle, Outlives_The_Communication_That_It_Was_Opened_On)
{
    Rig rig(4, TCP);
    ASSERT_OK(rig.Open());
    // The acquisition has to keep the link usable by itself, as the start below still sends its
    // requests over it.
    VibCloseCommunication(rig.communication);
    ASSERT_OK(rig.Start());
    rig.device.Send_Next(1);
    rig.Expect_Frames(0, 80);
    EXPECT_OK(rig.Stop());
}

TEST(Lifecycle, Null_Pointers_Are_Refused_Before_Unknown_Handles)
{
    // The value supplies a type: the cast gives the null pointer that type, without which auto*
    // could not be deduced. Handle 9 is not open, so the first check also shows that null is
    // tested before the handle.
    const auto expect_checks = [](auto value, const auto& call) {
        EXPECT_STATUS(call(static_cast<decltype(&value)>(nullptr)), Fails(2002, "(Argument may not be null.)"));
        EXPECT_STATUS(call(&value), Fails(2002, "(Invalid handle.)"));
    };
    expect_checks(int32_t{}, [](auto* out) { return VibOpenDataAcquisition(out, 9, 1); });
    expect_checks(uint32_t{}, [](auto* out) { return VibAvailableSamples(9, out); });
    expect_checks(uint32_t{}, [](auto* out) { return VibExtractedSampleCount(9, 2, 0, out); });
    expect_checks(int16_t{}, [](auto* out) { return VibGetInt16Data(9, 2, 0, out, 1); });
    expect_checks(double{}, [](auto* out) { return VibBaseSampleRateInHz(9, out); });
    expect_checks(int32_t{}, [](auto* out) { return VibChannelMaxValue(9, 2, out); });
    expect_checks(bool{}, [](auto* out) { return VibChannelActivationIsChannelEnabled(9, 2, 0, out); });

    VibCloseDataAcquisition(9);
    EXPECT_THAT(Outcome(0).text, HasSubstr("Invalid handle."));
}

/// The run may have begun anywhere in the stream, but from there each frame follows the last or stands for a lost one.
void Expect_Unbroken(const Rig& rig)
{
    const Samples values = rig.Values(Nine_Bit);
    // Format 4 has no received mark, so its frames all count as received. In the other formats a 0
    // stands for a lost frame, and the steps to and from it are not compared.
    const Samples received = rig.format == 4 ? Samples(values.size(), 1) : rig.Values(Received);
    for (size_t k = 1; k < values.size(); ++k) {
        if (received[k - 1] && received[k]) {
            // Nine bits hold 0 to 511, so the expected value wraps at 512. A failed assertion here
            // ends this helper, not the loop that called it.
            ASSERT_EQ(values[k], (values[k - 1] + Nine_Bit_Value(1)) % 512);
        }
    }
}

TEST(Lifecycle, Any_Order_Of_Calls_Is_Safe_While_Controllers_Stream)
{
    Rig rigs[] = {{5, UDP, "127.0.0.2"}, {4, UDP, "127.0.0.3"}, {3, TCP, "127.0.0.4"}, {4, TCP, "127.0.0.5"}};
    for (Rig& rig : rigs)
        rig.device.Run_Freely();

    // The fixed seed gives the same draws in each run; the timing of the streams can still differ.
    std::mt19937 random(1);
    for (int step = 0; step < 300; ++step) {
        Rig& rig = rigs[random() % std::size(rigs)];
        const uint32_t choice = random();
        if (rig.acquisition == 0) {
            ASSERT_OK(rig.Open(choice % 2 ? 100 : 5000));
        } else if (choice % 8 == 0) {
            rig.Close();
        } else if (choice % 8 == 1) {
            ASSERT_OK(rig.Stop());
        } else if (choice % 8 < 4) {
            // Of eight equally likely choices one closes, one stops, two start and four read. A
            // start may therefore hit an acquisition that is already running.
            ASSERT_OK(rig.Start());
        } else if (const int32_t status = rig.Read(100, 5); status == 0) {
            Expect_Unbroken(rig);
        } else {
            ASSERT_THAT(status, testing::AnyOf(2001, 2007, 2008, 2011));
        }
    }
}

} // namespace
} // namespace vib_test
