/*
 * Runs the LCR meter's driver through its command entry and compares the frames, the record and
 * the simulated meter's state. LCR() copies the inputs to the start of the transfer area, stores
 * the command in the record and calls the driver. Some commands run others by staging bytes in
 * that same area, so a failure may come back as the outer command's 113 instead of the transfer's
 * 52 or 53. The relay byte, the clock and the counter settings carry over from one command to the
 * next, which makes the order of calls within a test matter.
 */
#include <cstring>

#include "tests/i2c_instruments/instrument_test.h"

namespace qmb::test {
namespace {

class LCR_Commands : public Instrument_Test {
protected:
    // The record is the driver's own. The base class has selected the tester before this is bound,
    // so the calibration is loaded when a test begins.
    KVT_5521_LCR_Record& record = *Get_KVT_5521_LCR();
};

TEST_F(LCR_Commands, ResetIdentifiesTheMeterAndBringsItToRest)
{
    std::ranges::copy(sim::Bytes{9, 8, 7, 6}, meter.status.begin() + 10);
    // The reset must send code 0 for this output whatever the record holds, but leave the start
    // frequency alone.
    record.Vout2_Volts = 3;
    record.Start_Frequency = 1234;
    ASSERT_EQ(LCR(-64), 0);

    // The first byte of a frame is its length, counting the address byte: 07 CC 03 82 01 FF is six
    // bytes plus the address. The C8 frames read 4 x 32 + 18 = 146 bytes of calibration.
    EXPECT_THAT(world.Trace_Of(Event::I2C_Write | Event::Vendor_Out),
                ElementsAre("W D6: 04 CF 20", "W D6: 06 C8 20 00 00", "W D6: 06 C8 20 00 20", "W D6: 06 C8 20 00 40",
                            "W D6: 06 C8 20 00 60", "W D6: 06 C8 12 00 80", "OUT 25 0000 0001", "W D6: 03 C0",
                            "W D6: 07 CC 03 82 01 FF", "W D6: 07 CC 03 82 03 00", "W D6: 07 CC 03 82 01 FF",
                            "W D6: 04 C3 70", "W D6: 04 C4 00", "W D6: 07 CC 03 82 01 F9", "W D6: 04 C5 01",
                            "W D6: 04 C6 01", "W D6: 08 CC 04 1E 38 00 01", "W D6: 08 CC 04 1E 18 00 00",
                            "W D6: 08 CC 04 1E 19 00 00", "W D6: 08 CC 04 90 01 00 80", "W D6: 04 C7 00",
                            "W D6: 07 CC 03 1A 81 18", "W D6: 07 CC 03 1A 80 A0", "W D6: 07 CC 03 82 01 F9"));
    EXPECT_EQ(std::tuple(record.Magic, record.Model, record.Revision, record.Serial, record.Sweep_Check),
              std::tuple(0x3917U, 0x5521U, 0x0102U, 0x0304U, 9U));
    EXPECT_THAT(record.Status_Bytes, ElementsAre(8, 7, 6));
    EXPECT_STREQ(record.Name, "KVT 5521 LCR    ");
    EXPECT_STREQ(record.Revision_Text, "Rev B           ");
    EXPECT_THAT(record.Range_Ohms, ElementsAre(1e6, 1e5, 1e4, 1e3, 2e9, 2e9, 2e9, 2e9));
    EXPECT_THAT(record.Pair_First, ElementsAre(11, 21, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(record.Pair_Second, ElementsAre(12, 22, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(record.Start_Frequency, 1234);
    EXPECT_EQ(record.Command, -52) << "the last command run";
}

TEST_F(LCR_Commands, AMeterWhoseCalibrationCannotBeReadIsStillBroughtToRest)
{
    meter.relays = 0;
    // This is the third of five blocks; the last two are then not asked for, and the reset goes
    // straight on to bringing the meter to rest.
    world.Fail("W D6: 06 C8 20 00 40");
    EXPECT_EQ(LCR(-64), 52);
    EXPECT_THAT(Writes(), ElementsAre("W D6: 04 CF 20", "W D6: 06 C8 20 00 00", "W D6: 06 C8 20 00 20",
                                      "W D6: 06 C8 20 00 40", "W D6: 03 C0", "W D6: 07 CC 03 82 01 FF",
                                      "W D6: 07 CC 03 82 03 00", "W D6: 07 CC 03 82 01 FF", "W D6: 04 C3 70",
                                      "W D6: 04 C4 00", "W D6: 07 CC 03 82 01 F9", "W D6: 04 C5 01", "W D6: 04 C6 01",
                                      "W D6: 08 CC 04 1E 38 00 01", "W D6: 08 CC 04 1E 18 00 00",
                                      "W D6: 08 CC 04 1E 19 00 00", "W D6: 08 CC 04 90 01 00 80", "W D6: 04 C7 00",
                                      "W D6: 07 CC 03 1A 81 18", "W D6: 07 CC 03 1A 80 A0", "W D6: 07 CC 03 82 01 F9"));
    EXPECT_EQ(meter.relays, 0xF9);
    EXPECT_EQ(std::tuple(record.Model, record.Serial), std::tuple(0x5521U, 0x0304U));
    EXPECT_STREQ(record.Name, "Not Attached");

    // Without a calibration the outputs can be set to 0 V, and to nothing else.
    world.fails = nullptr;
    record.Vout2_Volts = 0;
    EXPECT_EQ(LCR(-24), 0);
    record.Vout1_Volts = 0.5;
    EXPECT_EQ(LCR(-25), 84);
    EXPECT_EQ(LCR(-62, {2}), 0);
    EXPECT_EQ(LCR(-28), 0);
    EXPECT_EQ(LCR(-17), 113) << "an uncalibrated reading would pass for volts";
    EXPECT_EQ(LCR(-32), 110) << "without the reference impedances";
    EXPECT_EQ(LCR(-50), 110);
    EXPECT_THAT(Writes(), ElementsAre("W D6: 08 CC 04 1E 19 00 00", "W D6: 07 CC 03 82 01 FD", "W D6: 04 C6 00"));

    // What needs no calibration still works, and the converter can still be brought to rest.
    EXPECT_EQ(LCR(-37), 0);
    EXPECT_EQ(LCR(-52, {2, 0x44, 0x55}), 0);
    EXPECT_EQ(LCR(-34), 0);
    EXPECT_EQ(record.Temperature, 25);
    EXPECT_THAT(Writes(),
                testing::IsSupersetOf({"W D6: 07 CC 03 1A 80 A0", "W D6: 06 CC 02 44 55", "W D6: 07 CC 03 1A 80 90"}));
}

TEST_F(LCR_Commands, AResetThatFailsLaterStillSetsTheOutputsToZeroReleasesTheRelaysAndEndsTheExcitation)
{
    // The member earlier counts the identical frames to let pass before the failing one, since the
    // relay frame 01 FF goes out twice. Frames sent through another command fail with 113, those
    // sent directly with 52.
    const struct {
        std::string write;
        int earlier;
        int32_t error;
    } rows[] = {
        {"W D6: 03 C0", 0, 52},
        {"W D6: 07 CC 03 82 01 FF", 0, 113},
        {"W D6: 07 CC 03 82 03 00", 0, 113},
        {"W D6: 07 CC 03 82 01 FF", 1, 113},
        {"W D6: 04 C3 70", 0, 52},
        {"W D6: 04 C4 00", 0, 52},
        {"W D6: 07 CC 03 82 01 F9", 0, 113},
    };
    // Whether the calibration could be read or not, the step that failed gives the reset's result.
    for (const auto& [write, earlier, error] : rows)
        for (const bool unreadable : {false, true}) {
            SCOPED_TRACE(write + " after " + std::to_string(earlier) + (unreadable ? ", no calibration" : ""));
            meter.relays = 0;
            meter.dac_codes = {{{0x1E, 0x18}, 1500}, {{0x1E, 0x19}, 2000}};
            meter.registers[0x80] = 0x20; // in the middle of a pass
            // The counter advances only for a matching frame, because && skips it otherwise; with
            // earlier = 1 the first match passes and the second fails.
            world.fails = [&, seen = 0](const Event& event) mutable {
                return (event.Text() == write && seen++ == earlier) ||
                       (unreadable && event.Text() == "W D6: 06 C8 20 00 40");
            };
            EXPECT_EQ(LCR(-64), error);

            const Trace writes = Writes();
            size_t failed = 0;
            // A failed write is logged too. Starting at -1, seen reaches 1 at the second match, so
            // earlier = 1 stops there; a frame that is not found leaves failed at the size, which
            // the assertion catches before the iterators are formed.
            for (int seen = -1; failed < writes.size(); ++failed)
                if (writes[failed] == write && ++seen == earlier)
                    break;
            ASSERT_LT(failed, writes.size());
            EXPECT_THAT(Trace(writes.begin() + static_cast<ptrdiff_t>(failed) + 1, writes.end()),
                        ElementsAre("W D6: 08 CC 04 1E 18 00 00", "W D6: 08 CC 04 1E 19 00 00",
                                    "W D6: 07 CC 03 82 01 FF", "W D6: 07 CC 03 82 03 00", "W D6: 07 CC 03 1A 80 A0"));
            EXPECT_EQ(meter.relays, 0xFF);
            EXPECT_FALSE(meter.Excites());
            EXPECT_THAT(meter.dac_codes, ElementsAre(testing::Pair(testing::_, 0), testing::Pair(testing::_, 0)));
        }
}

TEST_F(LCR_Commands, AMeterOfAnotherModelStaysUnidentified)
{
    meter.status[4] = 0x32;
    EXPECT_EQ(LCR(-64), 110);
    EXPECT_STREQ(record.Name, "Not Attached");
    Writes();

    uint32_t flag = 0;
    EXPECT_EQ(KVT_5521_LCR_Get_Vout2_EnaB_Status(&flag), 110);
    EXPECT_EQ(LCR(-37), 110);
    EXPECT_EQ(LCR(5), 110);
    EXPECT_EQ(LCR(-63, {0}), 113);
    EXPECT_EQ(LCR(-25), 113) << "code 0 need not be 0 V";
    EXPECT_EQ(LCR(-17), 113) << "an uncalibrated reading would pass for 0 V";
    EXPECT_EQ(LCR(-47), 0);
    EXPECT_THAT(Writes(), ElementsAre("W D6: 03 D1"));
}

TEST_F(LCR_Commands, EachSendsItsBytes)
{
    // 1.5 V goes out as 1500 = 0x05DC and -2 V as -2000, in two's complement 65536 - 2000 =
    // 0xF830.
    record.Vout1_Volts = 1.5;
    record.Vout2_Volts = -2;
    record.Start_Frequency = 1000;
    record.Increment_Frequency = 100;
    record.Increments = 300;
    record.Settling_Cycles = 2044;
    record.Excitation_Range = 1;

    // The rows depend on their order, because the relay byte keeps what earlier ones set. It
    // starts at F9; -63 with 0 clears bit 0 (F8), -62 with 3 fills bits 1 and 2 (FE), -62 with 5,
    // which two bits cannot hold, clears them (F8), -54 with 1 clears bit 3 (F0) and -63 with 7
    // sets bit 0 again (F1).
    const struct {
        int32_t command;
        sim::Bytes inputs;
        Trace frames;
    } rows[] = {
        {-63, {0}, {"07 CC 03 82 01 F8"}},
        {-62, {3}, {"07 CC 03 82 01 FE"}},
        {-62, {5}, {"07 CC 03 82 01 F8"}},
        {-54, {1}, {"07 CC 03 82 01 F0"}},
        {-63, {7}, {"07 CC 03 82 01 F1"}},
        {-61, {0xF3}, {"04 C3 F3"}},
        {-60, {9}, {"04 C4 09"}},
        {-48, {1, 2, 3, 4, 5}, {"08 D0 01 02 03 04 05"}},
        {-47, {}, {"03 D1"}},
        {-29, {}, {"04 C7 00", "04 C5 00"}},
        {-28, {}, {"04 C6 00"}},
        {-27, {}, {"04 C5 01"}},
        {-26, {}, {"04 C6 01"}},
        {-25, {}, {"08 CC 04 1E 18 05 DC"}},
        {-24, {}, {"08 CC 04 1E 19 F8 30"}},
        {-23, {}, {"04 C7 00"}},
        {-22, {}, {"04 C5 01", "04 C7 01"}},
        {-21, {}, {"03 EB"}},
        {-19, {0, 0, 0, 0, 6}, {"08 CC 04 1E 38 00 06"}},
        {-17, {}, {"06 CC 02 90 00", "06 CD 02 90 00"}},
        {-16, {}, {"08 CC 04 90 01 00 80"}},
        {-52, {2, 0x44, 0x55}, {"06 CC 02 44 55"}},
        {-51, {4, 0x90}, {"08 CD 04 90 00 00 00"}},
        // With the clock at 2 MHz, 1000 Hz is 268435 and 100 Hz is 26843.
        {-46, {}, {"07 CC 03 1A B0 82", "11 CC 0D 1A A0 0A 04 18 93 00 68 DB 01 2C 07 FC"}},
        {-45, {}, {"07 CC 03 1A 81 18"}},
        {-36, {}, {"07 CC 03 1A 81 08"}},
        {-44, {}, {"07 CC 03 1A 80 B0"}},
        {-43, {}, {"07 CC 03 1A 80 15"}},
        {-42, {}, {"07 CC 03 1A 80 25"}},
        {-39, {}, {"07 CC 03 1A 80 35"}},
        {-38, {}, {"07 CC 03 1A 80 45"}},
        {-37, {}, {"07 CC 03 1A 80 A0"}},
        {-41, {}, {"07 CC 03 1A B0 8F", "05 CD 01 1A"}},
    };
    for (auto [command, inputs, frames] : rows) {
        SCOPED_TRACE(command);
        for (std::string& frame : frames)
            frame.insert(0, "W D6: ");
        EXPECT_EQ(LCR(command, inputs), 0);
        EXPECT_EQ(Writes(), frames);
    }
}

TEST_F(LCR_Commands, TheClockSelectedIsTheOneTheSweepIsProgrammedFor)
{
    record.Start_Frequency = 1000;
    record.Increment_Frequency = 100;
    record.Increments = 300;
    record.Settling_Cycles = 2044;
    // The selection does not reach the meter, so it still runs at 2 MHz. Had the driver noted the
    // new clock anyway, the sweep codes for 1000 Hz and 100 Hz would differ from 0x041893 and
    // 0x0068DB.
    world.Fail("W D6: 04 C3 F3");
    EXPECT_EQ(LCR(-61, {0xF3}), 52);
    world.fails = nullptr;
    Writes();
    ASSERT_EQ(LCR(-46), 0);
    EXPECT_THAT(Writes(),
                ElementsAre("W D6: 07 CC 03 1A B0 82", "W D6: 11 CC 0D 1A A0 0A 04 18 93 00 68 DB 01 2C 07 FC"));
    EXPECT_EQ(record.Converter_Clock, 2'000'000);
}

TEST_F(LCR_Commands, UnknownCommandsAndOverlongTransfersAreRefused)
{
    EXPECT_EQ(LCR(-35), 111);
    EXPECT_EQ(LCR(0xC0), 111);
    // The count in the first byte is checked before anything is sent: 63 is the most that -52
    // takes, and 61 the most that -51 takes.
    EXPECT_EQ(LCR(-52, {64}), 111);
    EXPECT_EQ(LCR(-51, {62}), 111);
    EXPECT_THAT(Writes(), IsEmpty());
    EXPECT_EQ(LCR(-52, {63}), 0);
    EXPECT_EQ(LCR(-51, {61, 0x90}), 0);
}

TEST_F(LCR_Commands, RepliesAreDecodedIntoTheRecord)
{
    // -1000 counts at 0.0004 V each are -0.4 V, so the count has to keep its sign.
    meter.adc_counts = -1000;
    ASSERT_EQ(LCR(-17), 0);
    EXPECT_DOUBLE_EQ(record.ADC_Volts, -0.4);

    // High byte first and signed: FF 9C is 65436 - 65536 = -100, and 01 80 is 384.
    std::ranges::copy(sim::From_Hex("FF 9C 01 80"), meter.registers.begin() + 0x94);
    ASSERT_EQ(LCR(-40), 0);
    EXPECT_EQ(std::pair(record.Last_Real, record.Last_Imaginary), std::pair(-100, 384));

    // The command has to wait while the converter is busy. 820 / 32 = 25.625 and -328 / 32 =
    // -10.25 cover both signs.
    meter.busy_polls = 3;
    for (const int counts : {820, -328}) {
        meter.temperature_counts = counts;
        ASSERT_EQ(LCR(-34), 0);
        EXPECT_EQ(record.Temperature, counts / 32.0);
    }

    // Only bit 0 counts: 0xFE gives 0 and 0x01 gives 1. Starting the flag at 7 shows that it is
    // written even when the result is 0.
    for (const uint8_t flags : {0xFE, 0x01}) {
        uint32_t flag = 7;
        meter.status[13] = flags;
        ASSERT_EQ(KVT_5521_LCR_Get_Vout2_EnaB_Status(&flag), 0);
        EXPECT_EQ(flag, flags & 1U);
    }
    EXPECT_EQ(KVT_5521_LCR_Get_Vout2_EnaB_Status(nullptr), 0);

    world.Fail("R D6");
    EXPECT_EQ(LCR(-51, {1, 0x1A}), 115);
    EXPECT_EQ(LCR(-17), 113);
    EXPECT_EQ(LCR(-49), 53);
    // When its read fails, -49 leaves these eight fixed values in the transfer area. They are
    // copied out with memcpy, as a byte buffer may not be read through a double pointer.
    double placeholders[8];
    std::memcpy(placeholders, record.Transfer_Area, sizeof placeholders);
    EXPECT_THAT(placeholders, ElementsAre(0, 0.03125, 3.141592654, 180, 200, 250, 360, 7000));
}

TEST_F(LCR_Commands, APulseIsCheckedAndSentLowByteFirst)
{
    const auto pulse = [&](int32_t delay, int32_t time, double second_level) {
        record.Pulse_Mode = 2;
        record.Pulse_Delay = delay;
        record.Pulse_Time = time;
        record.Pulse_Volts[0] = 1.5;
        record.Pulse_Volts[1] = second_level;
        return LCR(-53);
    };
    // A delay of 19 is refused and 20 accepted, a time of 129 refused and 130 accepted, 61'001
    // refused and 61'000 accepted. Refused pulses send nothing, so the one frame below is the last
    // call's.
    EXPECT_EQ(pulse(19, 130, 0), 121);
    EXPECT_EQ(pulse(60'001, 130, 0), 122);
    EXPECT_EQ(pulse(20, 129, 0), 123);
    EXPECT_EQ(pulse(20, 61'001, 0), 124);
    EXPECT_EQ(pulse(20, 130, 10.5), 84);
    EXPECT_EQ(pulse(20, 61'000, -2), 0);
    // 65535 - 4 x (20 - 8) = 65487, and 65535 - 4 x (61000 - 12) = -178417.
    EXPECT_THAT(Writes(), ElementsAre("W D6: 11 CB 00 02 CF FF 00 00 0F 47 FD FF DC 05 30 F8"));
}

TEST_F(LCR_Commands, CalibrationSurvivesReadWriteRead)
{
    const sim::Bytes original = meter.memory;
    std::fill(meter.memory.begin() + 8, meter.memory.begin() + 146, 0xAA);
    ASSERT_EQ(LCR(-55), 0);
    EXPECT_EQ(meter.memory, original);
    EXPECT_EQ(world.Trace_Of(Event::I2C_Write | Event::Vendor_Out).back(), "OUT 25 0000 0001");

    // Fills the range table to its last entry, so an overlap with the pairs or the DAC calibration
    // would show in the other two values.
    record.Range_Count = 8;
    record.Range_Ohms[7] = 47;
    record.Vout2_Calibration.Offset = -12;
    ASSERT_EQ(LCR(-55), 0);
    ASSERT_EQ(LCR(-64), 0);
    EXPECT_EQ(std::tuple(record.Range_Ohms[7], record.Pair_Second[1], record.Vout2_Calibration.Offset),
              std::tuple(47, 22, -12));

    Writes();
    record.Pair_Count = 3;
    EXPECT_EQ(LCR(-55), 111) << "the third pair would lie over the DACs' calibration";
    EXPECT_THAT(Writes(), IsEmpty());
}

TEST_F(LCR_Commands, WildCountsAndABlankMemoryDoNoHarm)
{
    // Memory full of 0x7F gives counts far above the tables, which are held at their 8 entries,
    // and 0xFF gives 0. Neither fill contains a zero byte, so the 16 characters show that the
    // driver ends the name itself.
    for (const auto& [fill, count] : {std::pair{0x7F, 8}, {0xFF, 0}}) {
        std::fill(meter.memory.begin() + 8, meter.memory.end(), fill);
        EXPECT_EQ(LCR(-64), 0);
        EXPECT_EQ(record.Range_Count, count);
        EXPECT_EQ(record.Pair_Count, count);
        EXPECT_EQ(std::strlen(record.Name), 16U);
    }
    EXPECT_EQ(LCR(-25), 84);
}

TEST_F(LCR_Commands, TheCounterConvergesOnAnySignal)
{
    // Down and up again, so that every change of range and of mode is made.
    for (const double hertz : {1e3, 12e3, 5e5, 3e7, 1e8, 2e4, 150.0, 3.0, 220.0, 5e3, 2e6}) {
        SCOPED_TRACE(hertz);
        meter.signal_frequency = hertz;
        // The counter's settings carry over from one frequency to the next, so each starts from
        // what the last one left. Twenty calls are allowed for settling, and then three in a row
        // must be within 0.02 %, which is 0.2 Hz at 1 kHz.
        for (int call = 0; call < 20; ++call)
            ASSERT_EQ(LCR(-33), 0);
        for (int call = 0; call < 3; ++call) {
            ASSERT_EQ(LCR(-33), 0);
            EXPECT_NEAR(record.Frequency, hertz, hertz * 2e-4);
        }
        world.log.clear();
    }
}

TEST_F(LCR_Commands, TheCounterAdaptsItsSettingsOneStepACall)
{
    // Each row is one call. The ceiling is compared with the gates before they are doubled, so 64
    // with a Max_Gates of 90 becomes 128, while 90 stays at 90.
    const struct {
        double hertz;
        KVT_5521_Counter before, after;
    } rows[] = {
        // Too slow
        {1000, {.Control = 0x30, .Prescale = 1}, {.Control = 0x3F, .Prescale = 1}},
        {150,
         {.Control = 0x38, .Setup = 9, .Prescale = 1},
         {.Control = 0x38, .Mode = 0xFF, .Prescale = 1, .Gates = 2, .Enough_Clocks = 20'000}},
        // Some 164 cycles fit into 65536 clocks: a count with its top bit set is no negative frequency.
        {10'000, {.Control = 0x38, .Prescale = 1}, {.Control = 0x38, .Prescale = 1}},
        {0.1,
         {.Control = 0x38, .Mode = 0xFF, .Prescale = 1, .Gates = 64, .Max_Gates = 90},
         {.Control = 0x38, .Mode = 0xFF, .Prescale = 1, .Gates = 128}},
        {0.1,
         {.Control = 0x38, .Mode = 0xFF, .Prescale = 1, .Gates = 90, .Max_Gates = 90},
         {.Control = 0x38, .Mode = 0xFF, .Prescale = 1, .Gates = 90}},
        // Too fast
        {300,
         {.Control = 0x3F, .Mode = 0xFF, .Setup = 9, .Prescale = 1, .Gates = 1, .Enough_Clocks = 20'000},
         {.Control = 0x38, .Prescale = 1, .Gates = 1, .Enough_Clocks = 8000}},
        {1e8,
         {.Control = 0x37, .Prescale = 1, .Enough_Clocks = 8000},
         {.Control = 0x38, .Prescale = 10, .Enough_Clocks = 8000}},
        {1e9,
         {.Control = 0x37, .Prescale = 10, .Enough_Clocks = 8000},
         {.Control = 0x37, .Prescale = 10, .Enough_Clocks = 8000}},
    };
    const auto settings = [](const KVT_5521_Counter& counter) {
        return std::tuple(counter.Control, counter.Mode, counter.Setup, counter.Prescale, counter.Gates,
                          counter.Enough_Clocks);
    };
    for (const auto& [hertz, before, after] : rows) {
        meter.signal_frequency = hertz;
        record.Counter = before;
        ASSERT_EQ(LCR(-33), 0);
        EXPECT_EQ(settings(record.Counter), settings(after)) << hertz;
    }
}

TEST_F(LCR_Commands, TheCounterWaitsForItsGatesAndGivesZeroForNoCount)
{
    record.Counter.Prescale = 10;
    record.Counter.Gates = 2;
    ASSERT_EQ(LCR(-33), 0);
    // The long sleep is 35 x gates + 100, here 35 x 2 + 100 = 170.
    EXPECT_THAT(Traffic(), ElementsAre("W D6: 08 D0 38 00 00 07 02", "sleep 20", "W D6: 04 DF 03", "sleep 20",
                                       "sleep 170", "W D6: 04 CF 20", "sleep 20", "R D6 [36]"));
    EXPECT_EQ(record.Counter.Prescale, 1);
    EXPECT_EQ(record.Counter.Control, 0x32U);

    record.Counter.Mode = 0xFF;
    record.Counter.Gates = 0;
    // A stale value, so that the 0 must be stored by the command.
    record.Frequency = 1;
    ASSERT_EQ(LCR(-33), 0);
    EXPECT_THAT(Writes(), testing::Contains("W D6: 04 DF 05"));
    EXPECT_EQ(record.Frequency, 0);
}

// N is the whole gate count, which the doubling takes above the byte whenever the host's ceiling allows it.
TEST_F(LCR_Commands, TheCounterWaitsForEveryGate)
{
    // 35 x 255 + 100 = 9025 and 35 x 256 + 100 = 9060. A wait worked out from the low byte alone
    // would be 100 for 256 gates, since that byte is 0.
    for (const auto& [gates, wait] : {std::pair{255, "sleep 9025"}, {256, "sleep 9060"}, {300, "sleep 10600"}}) {
        record.Counter.Gates = gates;
        ASSERT_EQ(LCR(-33), 0);
        EXPECT_THAT(Traffic(), testing::Contains(wait)) << gates;
    }
}

// What a command stages for another stays in the transfer area when that one fails, or is refused.
TEST_F(LCR_Commands, ACommandRunByAnotherFindsItsInputsInTheTransferArea)
{
    const auto area = [this](size_t count) { return std::vector(record.Transfer_Area, record.Transfer_Area + count); };
    // Control and Gates exceed a byte and are staged as their low bytes, 0x38 and 2; a Prescale of
    // 10 is staged as code 7.
    record.Counter = {.Control = 0x138, .Mode = 0xFF, .Setup = 9, .Prescale = 10, .Gates = 0x102};
    std::ranges::fill(record.Transfer_Area, 0xEE);
    Fail_Transfer(0);
    EXPECT_NE(LCR(-33), 0);
    EXPECT_THAT(area(5), ElementsAre(0x38, 0xFF, 9, 7, 2));

    // The clock code changes at 7000 Hz: 6999 still takes 0xF3. Failing the first transfer leaves
    // the staged byte in place for the check.
    for (const auto& [hertz, clock] : {std::pair{6999.0, 0xF3}, {7000.0, 0xF0}}) {
        record.Start_Frequency = hertz;
        std::ranges::fill(record.Transfer_Area, 0xEE);
        Fail_Transfer(0);
        EXPECT_NE(LCR(-50), 0);
        EXPECT_EQ(record.Transfer_Area[0], clock) << hertz;
    }

    meter.status[4] = 0x32;
    EXPECT_EQ(LCR(-64), 110);
    EXPECT_EQ(LCR(-63, {1}), 113);
    EXPECT_THAT(area(3), ElementsAre(3, 0x82, 1));
    EXPECT_EQ(record.Transfer_Area[3] & 1, 1);
}

} // namespace
} // namespace qmb::test
