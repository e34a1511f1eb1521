// From the frames on the wire to the host's arrays.
#include "tests/vibrometer_acquisition/rig.h"

namespace vib_test {
namespace {

std::pair<int32_t, int32_t> Range(const Rig& rig, int32_t type)
{
    std::pair<int32_t, int32_t> range;
    EXPECT_OK(VibChannelMinValue(rig.acquisition, type, &range.first));
    EXPECT_OK(VibChannelMaxValue(rig.acquisition, type, &range.second));
    return range;
}

double Base_Rate(const Rig& rig)
{
    double rate = 0;
    EXPECT_OK(VibBaseSampleRateInHz(rig.acquisition, &rate));
    return rate;
}

// Runs one signal per format and compares samples, overrange flags and side channels with what the
// simulator generates for the same frame numbers.
TEST(Samples, REV_500_Delivers_Every_Channel_In_Each_Format_With_Each_Decoder)
{
    const struct {
        int16_t format;
        Transport transport;
        Channel_Type signal;
        double rate;
    } cases[] = {
        {3, UDP, Velocity, 218750.0}, {30, TCP, Displacement, 218750.0}, {5, UDP, Acceleration, 2187500.0 / 3}};

    for (const auto& [format, transport, signal, rate] : cases) {
        SCOPED_TRACE(format);
        Rig rig(format, transport);
        // In each row exactly one of these three settings is 1, the one for the row's signal. They
        // must be set before the start.
        rig.device.Define({7, 0, 796}, Int16(signal == Velocity));
        rig.device.Define({9, 0, 796}, Int16(signal == Displacement));
        rig.device.Define({22, 0, 796}, Int16(signal == Acceleration));
        ASSERT_OK(rig.Open_And_Start());
        EXPECT_EQ(rig.device.Current_Item(daq::Mode), "DAQ");
        // Three packets of 357 frames make 1071, just the 70 and 1001 read below. The first read
        // is short so that the second begins inside a packet and crosses two packet borders.
        rig.device.Send_Next(3);
        ASSERT_OK(rig.Read(70));
        ASSERT_OK(rig.Read(1001));

        // A frame is also flagged when Velocity is overranged, even if the signal being delivered
        // is another one.
        const auto overranged = [&](uint64_t n) { return Is_Overranged(signal, n) || Is_Overranged(Velocity, n); };
        EXPECT_EQ(rig.Values(signal), Sequence(70, 1001, Signal_16));
        EXPECT_EQ(rig.Overranges(signal), Sequence(70, 1001, overranged));
        EXPECT_EQ(rig.Values(Nine_Bit), Sequence(70, 1001, Nine_Bit_Value));
        EXPECT_EQ(rig.Values(One_Bit), Sequence(70, 1001, One_Bit_Value));
        // No packet was lost, so every frame is marked as received.
        EXPECT_EQ(rig.Values(Received), Samples(1001, 1));

        EXPECT_DOUBLE_EQ(Base_Rate(rig), rate);
        EXPECT_EQ(Range(rig, signal), std::pair(-32768, 32767));
        EXPECT_EQ(Range(rig, Nine_Bit), std::pair(0, 511));
        EXPECT_EQ(Range(rig, One_Bit), std::pair(0, 1));
        EXPECT_EQ(Range(rig, Received), std::pair(0, 1));
    }
}

TEST(Samples, RAZ_E_110_Delivers_Every_Channel_In_The_Layout_Of_Each_Start)
{
    const struct {
        std::set<Channel_Type> active;
        int32_t signal_rate;
        // Samples of a signal in one frame: the signal rate divided by the base rate of 50,000 and
        // rounded down, so 199,999 gives 3 and not 4.
        uint32_t per_frame;
    } layouts[] = {
        {{Velocity, Nine_Bit}, 200'000, 4},
        {{One_Bit, Velocity, Displacement, Acceleration, Nine_Bit}, 50'000, 1},
        {{One_Bit, Displacement, Acceleration, Nine_Bit}, 199'999, 3},
        {{Acceleration}, 250'000, 5},
        {{One_Bit, Nine_Bit}, 100'000, 2},
        {{One_Bit, Velocity, Displacement}, 500'000, 10},
    };

    for (const Transport transport : {TCP, UDP}) {
        Rig rig(4, transport);
        // The acquisition is opened once for all layouts, so each start has to take up the
        // channels and the rate set just before it.
        ASSERT_OK(rig.Open());
        // The simulator numbers its frames on across starts, so the expected position is carried
        // from one layout to the next.
        uint64_t frame = 0;
        for (const auto& [active, signal_rate, per_frame] : layouts) {
            SCOPED_TRACE(signal_rate);
            rig.device.Define(daq::Signal_Rate, Int32(signal_rate));
            ASSERT_OK(VibChannelActivationDisableAllChannels(rig.communication));
            for (const Channel_Type type : active)
                ASSERT_OK(VibChannelActivationEnableChannel(rig.communication, type, 0));
            ASSERT_OK(rig.Start());
            rig.device.Send(rig.device.Next_Packet(30));
            // A packet without frames between two others must neither end the run nor disturb the
            // order: 30, 0 and 7 frames read as 37.
            rig.device.Send(rig.device.Next_Packet(0));
            rig.device.Send(rig.device.Next_Packet(7));
            ASSERT_OK(rig.Read(37));
            ASSERT_OK(rig.Stop());

            // Sample numbers follow from frame numbers by the current layout's factor. In the
            // third layout, frame 74 with 3 samples per frame starts at sample 222 and covers 111
            // samples.
            const auto sent = [&](auto sample) { return Sequence(frame * per_frame, 37 * per_frame, sample); };
            // The acquisition is already stopped here, but the last read can still be extracted.
            for (const Channel_Type type : active) {
                // Nine_Bit comes once per frame whatever the signal rate, while One_Bit has as
                // many samples as the signals.
                if (type == Nine_Bit) {
                    EXPECT_EQ(rig.Values(type), Sequence(frame, 37, Nine_Bit_Value));
                } else if (type == One_Bit) {
                    EXPECT_EQ(rig.Values(type), sent(One_Bit_Value));
                } else {
                    EXPECT_EQ(rig.Values(type), sent(std::bind_front(Signal_24, type)));
                    EXPECT_EQ(rig.Overranges(type), sent(std::bind_front(Is_Overranged, type)));
                }
            }
            frame += 37;
        }
        EXPECT_EQ(Base_Rate(rig), 50'000.0);
        EXPECT_EQ(Range(rig, Velocity), std::pair(INT32_MIN, INT32_MAX));
        // A channel's range can be asked for even while it is inactive: the last layout has no
        // Nine_Bit.
        EXPECT_EQ(Range(rig, Nine_Bit), std::pair(0, 511));
        EXPECT_EQ(Range(rig, One_Bit), std::pair(0, 1));
    }
}

// Extracts the last read twice, as 32-bit values for reference and as T, which is deduced from the
// getter passed in. A permitted conversion must give the same values.
template <typename T>
void Expect_Conversion(const Rig& rig, Channel_Type type, bool allowed,
                       int32_t (*get)(int32_t, int32_t, int32_t, T*, uint32_t))
{
    const Samples wide = rig.Values(type);
    // The filler 77 shows whether a refused getter has written anything: all elements must still
    // hold it afterwards.
    std::vector<T> narrow(wide.size(), 77);
    EXPECT_STATUS(get(rig.acquisition, type, 0, narrow.data(), narrow.size()),
                  allowed ? Succeeds() : Fails(2005, "(Measurement data conversion failed)"));
    EXPECT_EQ(Samples(narrow.begin(), narrow.end()), allowed ? wide : Samples(wide.size(), 77));
}

// What decides is the channel's range and not the values that were read. Nine_Bit reaches 511 and
// so never goes into 8 bits, while a 16-bit Velocity fits int16 but, being signed, not uint16.
TEST(Samples, A_Narrower_Type_Must_Hold_The_Channels_Whole_Range)
{
    const struct {
        int16_t format;
        Channel_Type type;
        bool as_uint8, as_int16, as_uint16;
    } cases[] = {
        {3, Velocity, false, true, false},  {3, Nine_Bit, false, true, true}, {3, One_Bit, true, true, true},
        {4, Velocity, false, false, false}, {4, Nine_Bit, false, true, true}, {4, One_Bit, true, true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "format " << row.format << ", type " << row.type);
        Rig rig(row.format, UDP);
        // For format 4 the One_Bit channel is offered before the start, so that the layout
        // contains it for its row.
        if (row.format == 4)
            rig.device.Offer(One_Bit, {0});
        ASSERT_OK(rig.Open_And_Start());
        // Format 4 has 80 frames per packet, so two packets would fall short of the 200 frames
        // read below.
        rig.device.Send_Next(3);
        ASSERT_OK(rig.Read(200));
        Expect_Conversion(rig, row.type, row.as_uint8, VibGetUInt8Data);
        Expect_Conversion(rig, row.type, row.as_int16, VibGetInt16Data);
        Expect_Conversion(rig, row.type, row.as_uint16, VibGetUInt16Data);
    }
}

TEST(Samples, REV_500_Extraction_Refuses_What_The_Read_Does_Not_Hold)
{
    Rig rig(3, UDP);
    rig.device.Offer(Velocity, {0, 2}, 3, 2);
    rig.device.Offer(Nine_Bit, {-1});
    ASSERT_OK(rig.Open_And_Start());
    const int32_t daq = rig.acquisition;
    std::vector<int16_t> samples(100, 77);
    uint8_t flags[100];
    uint32_t count = 0;
    int32_t limit = 0;

    // Until the first read there is no data to extract, and even a request for 0 flags is refused
    // for that reason.
    EXPECT_STATUS(VibExtractedSampleCount(daq, 2, 0, &count), Fails(2001, "(Cannot use empty measurement data.)"));
    EXPECT_STATUS(VibGetOverrange(daq, 3, 0, flags, 0), Fails(2001, "(Cannot use empty measurement data.)"));

    rig.device.Send_Next(1);
    rig.Expect_Frames(0, 100);
    const auto get = [&](int32_t type, int32_t number, uint32_t n) {
        return VibGetInt16Data(daq, type, number, samples.data(), n);
    };
    // The count must match the read exactly; one fewer is refused just like one more.
    EXPECT_STATUS(get(2, 0, 99), Fails(2003, "(Sample count for this channel does not match the extracted count of "
                                             "samples by the last read call.Requested samples: 99. Available "
                                             "samples: 100.)"));
    EXPECT_STATUS(get(2, 0, 101), Fails(2003));
    // The channel is checked before the count: 99 is wrong here too, but the inactive channel is
    // what gets reported.
    EXPECT_STATUS(get(3, 0, 99), Fails(2001, "(Channel not active: 3)"));
    EXPECT_STATUS(get(2, 1, 100), Fails(2001, "(Channel not active: 2)"));
    // Number 2 was offered and so is not called inactive like number 1, but numbers above 0 cannot
    // be extracted.
    EXPECT_STATUS(get(2, 2, 100), Fails(2002, "(Not implemented for multiple channel numbers.)"));
    EXPECT_STATUS(get(5, 0, 100), Fails(2002, "(Channel not supported by REV-500.)"));
    // None of the refused calls above may have touched the caller's array.
    EXPECT_THAT(samples, testing::Each(77));

    EXPECT_STATUS(VibGetOverrange(daq, 3, 0, flags, 100), Fails(2001, "(Can't get overrange for non-signal channel.)"));
    // An unsupported type gets its own text from each function, so the count and the limit are
    // checked separately.
    EXPECT_STATUS(VibExtractedSampleCount(daq, 5, 0, &count),
                  Fails(2002, "(Channel type not supported for static deinterlacing.)"));
    EXPECT_STATUS(VibChannelMinValue(daq, 5, &limit), Fails(2002, "(Channel not supported by REV-500.)"));
}

// The second start follows a change of channels, but no read follows it. The two frames read
// earlier must still be decoded by the old layout, as 2 times 4 velocity samples.
TEST(Samples, RAZ_E_110_Extraction_Keeps_The_Layout_Of_The_Read)
{
    Rig rig(4, TCP);
    ASSERT_OK(rig.Open_And_Start());
    rig.device.Send_Next(1);
    ASSERT_OK(rig.Read(2));
    rig.device.Offer(Displacement, {0});
    rig.device.Offer(Velocity, {});
    ASSERT_OK(rig.Start());

    EXPECT_EQ(rig.Values(Velocity), Sequence(0, 8, std::bind_front(Signal_24, Velocity)));
    int32_t samples[8];
    const auto get = [&](int32_t type, int32_t number) {
        return VibGetInt32Data(rig.acquisition, type, number, samples, 8);
    };
    // Channels are judged by the layout of the read, so offering another one since then does not
    // make it available.
    EXPECT_STATUS(get(6, 0), Fails(2001, "(Can't get data from inactive channel type: 6)"));
    EXPECT_STATUS(get(2, 1), Fails(2001, "(Can't get data from inactive channel type: 2)"));
    EXPECT_STATUS(get(1, 0), Fails(2002, "(Channel not supported by RAZ-E-110.)"));
}

} // namespace
} // namespace vib_test
