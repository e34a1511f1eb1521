// Waiting for frames, the ring that holds them, and blocks.
#include "tests/vibrometer_acquisition/rig.h"

namespace vib_test {
namespace {

TEST(Reading, A_Read_That_Fails_Changes_Neither_The_Ring_Nor_The_Last_Read)
{
    Rig rig(3, UDP);
    ASSERT_OK(rig.Open_And_Start(1000));
    rig.device.Send_Next(1);
    rig.Expect_Frames(0, 300);

    EXPECT_STATUS(rig.Read(1001),
                  Fails(2003, "(A sample count larger than the ring buffer capacity is not supported.)"));
    // One packet holds 357 frames, so reading 300 leaves 57, and asking for 58 must time out
    // without taking them. A negative timeout ends the wait just as 0 does.
    for (const int32_t timeout_ms : {INT32_MIN, 0, 20})
        EXPECT_STATUS(rig.Read(58, timeout_ms), Fails(2008));
    EXPECT_EQ(rig.Values(Velocity), Sequence(0, 300, Signal_16));
    EXPECT_EQ(rig.Available(), 57U);
    EXPECT_OK(rig.Read(57, 0));
    EXPECT_EQ(rig.Values(Velocity), Sequence(300, 57, Signal_16));
}

TEST(Reading, Never_Sleeps_Past_The_Timeout)
{
    Rig rig(4, UDP);
    // With both rates at 1, a wait reckoned from the rate alone would last 100,000 seconds, so the
    // timeout of 10 ms has to cap it.
    rig.device.Define(daq::Base_Rate, Int32(1));
    rig.device.Define(daq::Signal_Rate, Int32(1));
    ASSERT_OK(rig.Open_And_Start(100'000));
    EXPECT_STATUS(rig.Read(100'000, 10), Fails(2008)); // These frames would take more than a day.
}

TEST(Reading, Takes_What_Is_Available_Without_Waiting)
{
    Rig rig(3, TCP);
    ASSERT_OK(rig.Open_And_Start());
    // Starts at 1, so that the 0 expected below must have been written by the call.
    uint32_t read = 1;
    EXPECT_OK(VibReadAvailableData(rig.acquisition, 100, &read));
    EXPECT_EQ(read, 0U);
    EXPECT_EQ(rig.Values(Velocity), Samples());

    rig.device.Send_Next(1);
    // The next call does not wait, so the whole packet must be in the ring first or fewer than 100
    // frames might come back.
    ASSERT_TRUE(rig.Await(Packet_Frames));
    EXPECT_OK(VibReadAvailableData(rig.acquisition, 100, nullptr));
    EXPECT_EQ(rig.Values(Velocity), Sequence(0, 100, Signal_16));
    // A limit beyond the ring's capacity is legal here, unlike in Read, and yields the 257 frames
    // left of 357.
    EXPECT_OK(VibReadAvailableData(rig.acquisition, UINT32_MAX, &read));
    EXPECT_EQ(read, 257U);
    EXPECT_EQ(rig.Values(Velocity), Sequence(100, 257, Signal_16));
}

TEST(Reading, RAZ_E_110_Waits_For_Room_So_That_A_Small_Ring_Loses_Nothing)
{
    // A packet of 80 frames exceeds the ring's 53, so it can only go in piecemeal as reads make
    // room. Reading 53 and then 31 shifts the position in the ring each round; nine rounds check
    // 756 of the 800 frames.
    Rig rig(4, TCP);
    ASSERT_OK(rig.Open_And_Start(53));
    rig.device.Send_Next(10);
    for (uint64_t first = 0; first + 53 + 31 <= 800; first += 53 + 31) {
        rig.Expect_Frames(first, 53);
        rig.Expect_Frames(first + 53, 31);
    }
}

TEST(Reading, In_Block_Mode_Stops_At_The_End_Of_Each_Block)
{
    Rig rig(4, TCP);
    ASSERT_OK(rig.Open_And_Start());
    const auto next_block = [&] { return VibNextDataAcquisitionBlock(rig.acquisition); };
    EXPECT_STATUS(next_block(), Fails(2003, "(Calling next block is not supported when block mode is disabled.)"));

    rig.device.Define(daq::Stream_Mode, Int16(1));
    ASSERT_OK(rig.Start());
    rig.device.Send(rig.device.Next_Packet(2100));
    // Right after a start this call skips nothing: the reads below still begin at frame 0.
    EXPECT_OK(next_block());
    rig.Expect_Frames(0, 600);
    // Of the 2100 frames sent, only the rest of the current block of 1000 counts as available.
    EXPECT_EQ(rig.Available(), 400U);
    EXPECT_STATUS(rig.Read(500),
                  Fails(2003, "(The requested sample count is out of range for the configured block size.)"));
    EXPECT_STATUS(next_block(), Fails(2003, "(Calling next block is not supported when block is not entirely read.)"));
    rig.Expect_Frames(600, 400);
    EXPECT_EQ(rig.Available(), 0U);
    EXPECT_OK(next_block());
    rig.Expect_Frames(1000, 1000);

    // A new start drops the 100 unread frames and opens a block itself, so reading goes on at 2100
    // without next_block.
    ASSERT_OK(rig.Start());
    rig.device.Send(rig.device.Next_Packet(1000));
    rig.Expect_Frames(2100, 1000);
}

TEST(Reading, An_Empty_Ring_Frame_Or_Block_Is_Legal_And_Holds_Nothing)
{
    Rig rig(4, UDP);
    const auto expect_nothing = [&](uint32_t capacity) {
        rig.Close();
        ASSERT_OK(rig.Open_And_Start(capacity));
        EXPECT_EQ(rig.Available(), 0U);
        EXPECT_STATUS(rig.Read(1), Fails(2003));
        EXPECT_OK(rig.Read(0));
        EXPECT_OK(VibReadAvailableData(rig.acquisition, 1, nullptr));
    };
    expect_nothing(0);

    rig.device.Define(daq::Stream_Mode, Int16(1));
    rig.device.Define(daq::Block_Size, Int32(0));
    expect_nothing(100);
    EXPECT_OK(VibNextDataAcquisitionBlock(rig.acquisition));

    // Block mode goes off again, so that the lack of channels alone makes the frames empty.
    rig.device.Define(daq::Stream_Mode, Int16(0));
    ASSERT_OK(VibChannelActivationDisableAllChannels(rig.communication));
    expect_nothing(100);
    uint32_t count = 0;
    EXPECT_STATUS(VibExtractedSampleCount(rig.acquisition, Velocity, 0, &count),
                  Fails(2000, "Can't count RAZ-E-110 samples. The data doesn't match the expected format."));
    rig.device.Send_Next(1);
    EXPECT_TRUE(Eventually([&] { return VibReadAvailableData(rig.acquisition, 1, nullptr) == 2011; }));
}

} // namespace
} // namespace vib_test
