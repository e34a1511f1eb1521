/*
 * Runs the current source's commands and its two connect functions against a simulated board at
 * 0xD0 and compares the frames sent, the driver's record and the simulated memory. Source() stores
 * a command number in the record that the driver shares with its caller, and inputs and results
 * pass through that same record. Set_Drives() sets the simulated drives, internal first and
 * external second, without the driver knowing. Writes() yields the frames since the log was last
 * taken, so a bare call discards what the preparation sent.
 */
#include "tests/i2c_instruments/instrument_test.h"

namespace qmb::test {
namespace {

using testing::DoubleEq;

class Current_Source : public Instrument_Test {
protected:
    KVT_Current_Source_Record& record = *Get_KVT_Current_Source();
};

TEST_F(Current_Source, ResetDisconnectsTheDriveAndSetsTheDefaults)
{
    source.Set_Drives(false, true);
    Reselect();
    // The five C8 frames read 4 x 32 + 18 = 146 bytes from address 4, which ends at 150. Only the
    // external drive is connected here, so 04 C5 00 appears and no 04 CB frame does.
    EXPECT_THAT(Take_At({0xD0}), ElementsAre("W D0: 06 C8 20 00 04", "W D0: 06 C8 20 00 24", "W D0: 06 C8 20 00 44",
                                             "W D0: 06 C8 20 00 64", "W D0: 06 C8 12 00 84", "W D0: 03 CF",
                                             "W D0: 03 CF", "W D0: 04 C5 00", "W D0: 06 C4 38 00 01",
                                             "W D0: 06 C4 18 27 10", "W D0: 06 C4 19 2A F8", "W D0: 06 CD 38 00 01",
                                             "W D0: 06 CD 18 2E E0", "W D0: 06 C1 38 00 01", "W D0: 06 C1 19 08 34",
                                             "W D0: 06 C1 18 75 31", "W D0: 06 C7 01 00 80", "W D0: 06 CA 01 00 80"));
    EXPECT_EQ(record.Identity, 0xAC302503);
    EXPECT_STREQ(record.Name, "CS7.3           ");
    EXPECT_STREQ(record.Revision_Text, "Rev D           ");
    EXPECT_THAT(record.Words, ElementsAre(123, 456));
    EXPECT_THAT(record.Other_Words, ElementsAre(20, 2));
}

TEST_F(Current_Source, EachDACHasItsOwnRangeCode)
{
    record.I_Limit_Volts = -0.5;
    record.V_Limit_Volts = -1;
    record.FBias1_Volts = 10.5;
    // A NaN makes every ordered comparison false, so a check that only looks for values outside
    // the limits would let it through.
    record.FBias2_Volts = Not_A_Number;
    record.Output_Volts = -10.5;
    for (const auto& [command, error] : {std::pair{176, 82}, {177, 81}, {178, 83}, {179, 84}, {205, 84}, {184, 85}})
        EXPECT_EQ(Source(command), error) << command;
    EXPECT_THAT(Writes(), IsEmpty());
}

TEST_F(Current_Source, RepliesAreDecodedIntoTheRecord)
{
    // Count 40'000 lies above 32767: taken as a signed 16-bit number it would become -25536 and
    // the fourth voltage negative. The expected volts fit a gain of n x 0.0001 and an offset of n
    // x 0.01 for channel n, so the second is 2000 x 0.0002 + 0.02 = 0.42.
    source.adc_counts = {1000, 2000, 3000, 40'000};
    ASSERT_EQ(Source(194), 0);
    ASSERT_EQ(Source(198), 0);
    EXPECT_THAT(record.Channel_Volts, ElementsAre(DoubleEq(0.11), DoubleEq(0.42), DoubleEq(0.93), DoubleEq(16.04)));
    EXPECT_THAT(Take(Event::I2C), ElementsAre("W D0: 03 C2", "R D0 [9]", "W D0: 03 C6", "R D0 [9]"));

    source.Set_Drives(true, false);
    for (const int command : {192, 195, 204}) {
        // Cleared on each pass, or the 0xF7 of the command before would hide one that stores
        // nothing.
        record.Status = 0;
        ASSERT_EQ(Source(command), 0);
        EXPECT_THAT(record.Status_Word, ElementsAre(command, 0x12));
        EXPECT_EQ(record.Status, 0xF7);
        EXPECT_EQ(Take(Event::I2C).back(), "R D0 [7]");
    }
    ASSERT_EQ(Source(207), 0);
    EXPECT_THAT(record.Status_Word, ElementsAre(0x17, 0x39));
}

TEST_F(Current_Source, CalibrationSurvivesReadWriteRead)
{
    const sim::Bytes original = source.memory;
    std::fill(source.memory.begin() + 4, source.memory.begin() + 150, 0xAA);
    ASSERT_EQ(Source(201), 0);
    EXPECT_EQ(source.memory, original);

    // The expected image builds up step by step and is compared whole, so a command that touches
    // bytes outside its own words fails. The last pair, at 142, ends at 142 + 2 x 4 = 150, the end
    // of the calibration.
    sim::Current_Source expected;
    expected.Store_Words(106, {1'004'016, 0, 104'166, 0});
    ASSERT_EQ(Source(187), 0);
    EXPECT_EQ(source.memory, expected.memory);
    expected.Store_Words(10, {250'000'000, 0});
    ASSERT_EQ(Source(188), 0);
    EXPECT_EQ(source.memory, expected.memory);
    expected.Store_Words(22, {308'227, -10'100, 10'000, 308'227, -10'100});
    expected.Store_Words(122, {312'500, 0, 312'500, 0});
    ASSERT_EQ(Source(189), 0);
    EXPECT_EQ(source.memory, expected.memory);
    expected.Store_Words(142, {308'227, -10'100});
    ASSERT_EQ(Source(190), 0);
    EXPECT_EQ(source.memory, expected.memory);

    record.Output_Calibration = {};
    ASSERT_EQ(Source(200), 0);
    EXPECT_EQ(record.Output_Calibration.Gain, 308'227);
}

TEST_F(Current_Source, TheModelWithoutAnOutputDACUsesItsSecondBiasDAC)
{
    source.Store_Words(4, {0xAC302502});
    ASSERT_EQ(Source(200), 0);
    EXPECT_EQ(record.Output_Calibration.Offset, -11'000);
    Writes();
    record.Output_Volts = 1;
    EXPECT_EQ(Source(186), 0);
    EXPECT_EQ(Source(205), 0);
    // Code 0x2EE0 is 12000: 1000 for 1 V plus the 11000 that the offset of -11'000 stands for. The
    // two commands together send this single frame.
    EXPECT_THAT(Writes(), ElementsAre("W D0: 06 C4 19 2E E0"));
    EXPECT_EQ(record.FBias2_Volts, 1);
}

TEST_F(Current_Source, ConnectingOneDriveDisconnectsTheOther)
{
    const std::string status = "W D0: 03 CF";
    const std::string zero_output = "W D0: 06 CD 18 2E E0";
    // The 5 V must not reach the board: before the internal drive is connected or disconnected,
    // the output is set to zero.
    record.Output_Volts = 5;
    ASSERT_EQ(KVT_Current_Source_Connect_Internal_Drive(1), 0);
    EXPECT_THAT(Writes(), ElementsAre(status, zero_output, "W D0: 04 CB 01"));
    ASSERT_EQ(KVT_Current_Source_Connect_External_Drive(1), 0);
    EXPECT_THAT(Writes(), ElementsAre(status, status, zero_output, "W D0: 04 CB 00", "W D0: 04 C5 01"));
    ASSERT_EQ(KVT_Current_Source_Connect_External_Drive(1), 0);
    ASSERT_EQ(KVT_Current_Source_Connect_Internal_Drive(0), 0);
    EXPECT_THAT(Writes(), ElementsAre(status, status));
    ASSERT_EQ(KVT_Current_Source_Connect_Internal_Drive(1), 0);
    EXPECT_THAT(Writes(), ElementsAre(status, status, "W D0: 04 C5 00", zero_output, "W D0: 04 CB 01"));

    // The external drive is already connected, so a driver that returned early for that reason
    // would leave the internal one on as well.
    source.Set_Drives(true, true);
    ASSERT_EQ(KVT_Current_Source_Connect_External_Drive(1), 0);
    EXPECT_FALSE(source.Internal_Connected());
}

TEST_F(Current_Source, TheDriveFramesCarryTheHostsByte)
{
    for (const uint8_t on : {2, 0x80, 0xFF}) {
        SCOPED_TRACE(int{on});
        ASSERT_EQ(KVT_Current_Source_Connect_External_Drive(on), 0);
        EXPECT_THAT(Writes(), testing::Contains("W D0: 04 C5 " + sim::Hex({on})));
        ASSERT_EQ(KVT_Current_Source_Connect_External_Drive(0), 0);
        ASSERT_EQ(KVT_Current_Source_Connect_Internal_Drive(on), 0);
        EXPECT_THAT(Writes(), testing::Contains("W D0: 04 CB " + sim::Hex({on})));
        ASSERT_EQ(KVT_Current_Source_Connect_Internal_Drive(0), 0);
        Writes();
    }
}

TEST_F(Current_Source, NoFailureLeavesBothDrivesConnected)
{
    // Two status queries of a write and a read each, then three writes: 2 x 2 + 3 = 7, in either
    // direction. Failing them one by one interrupts the change at each of its steps.
    constexpr size_t transfers = 7;
    for (const bool to_internal : {false, true}) {
        for (size_t k = 0; k < transfers; ++k) {
            source.Set_Drives(!to_internal, to_internal);
            Fail_Transfer(k);
            const auto connect =
                to_internal ? KVT_Current_Source_Connect_Internal_Drive : KVT_Current_Source_Connect_External_Drive;
            EXPECT_THAT(connect(1), testing::AnyOf(52, 53)) << k;
        }
    }
    EXPECT_FALSE(source.shorted);

    source.Set_Drives(true, false);
    world.Fail("W D0: 06 CD");
    EXPECT_EQ(KVT_Current_Source_Connect_Internal_Drive(0), 52);
    EXPECT_FALSE(source.Internal_Connected());
}

TEST_F(Current_Source, ADriveWhoseStateCannotBeReadIsDisconnectedAllTheSame)
{
    source.Set_Drives(true, false);
    world.Fail("W D0: 03 CF");
    EXPECT_EQ(KVT_Current_Source_Connect_Internal_Drive(0), 52);
    EXPECT_THAT(Writes(), ElementsAre("W D0: 03 CF", "W D0: 06 CD 18 2E E0", "W D0: 04 CB 00"));
    EXPECT_FALSE(source.Internal_Connected());

    // The status query still fails here, so the reset cannot tell which drive is on and has to
    // release both.
    for (const auto& [internal, external] : {std::pair{true, false}, {false, true}}) {
        source.Set_Drives(internal, external);
        Reselect();
        EXPECT_THAT(Take_At({0xD0}), testing::IsSupersetOf({"W D0: 04 CB 00", "W D0: 04 C5 00"}));
        EXPECT_FALSE(source.Internal_Connected() || source.External_Connected()) << internal;
    }
}

TEST_F(Current_Source, AnAbsentSourceIsRefused)
{
    Select_Without(0xD0);
    EXPECT_STREQ(record.Name, "No CS Found");
    EXPECT_EQ(Source(177), 87);
    EXPECT_EQ(Source(200), 87);
    EXPECT_EQ(KVT_Current_Source_Connect_External_Drive(1), 87);
    EXPECT_THAT(Writes(), IsEmpty());
}

} // namespace
} // namespace qmb::test
