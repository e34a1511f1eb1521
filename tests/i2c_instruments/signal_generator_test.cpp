/*
 * Checks the signal generator driver against a simulated generator: its reset sequence, switches,
 * DACs, ADC, stored calibration and frequency counter. Setters convert volts to a DAC code through
 * the calibration in the record, send it, and keep the new value only if the write succeeds. Calls
 * that take a record work on the caller's, or on the driver's own when given null. Writes()
 * empties the trace as it reads it, so each check sees the traffic since the last one.
 */
#include "tests/i2c_instruments/instrument_test.h"

namespace qmb::test {
namespace {

class Signal_Generator : public Instrument_Test {
protected:
    KVT_5532_SigGen_Record& record = *Get_KVT_5532_SigGen();
};

TEST_F(Signal_Generator, ResetReadsTheCalibrationAndSwitchesEverythingOff)
{
    Reselect();
    EXPECT_THAT(Take_At({0xDA}),
                ElementsAre("W DA: 06 C8 20 00 00", "W DA: 06 C8 20 00 20", "W DA: 06 C8 20 00 40",
                            "W DA: 06 C8 20 00 60", "W DA: 06 C8 20 00 80", "W DA: 06 C8 20 00 A0", "W DA: 04 C2 00",
                            "W DA: 04 C4 00", "W DA: 04 C1 01", "W DA: 04 C6 01", "W DA: 04 C5 00",
                            "W DA: 08 CC 04 18 38 00 01", "W DA: 08 CC 04 18 18 13 88", "W DA: 08 CC 04 1E 38 00 01",
                            "W DA: 08 CC 04 1E 18 00 00", "W DA: 08 CC 04 1E 19 00 00", "W DA: 08 CC 04 90 01 00 80",
                            "W DA: 04 C4 01"));
    EXPECT_EQ(std::tuple(record.Model, record.Revision, record.Reference_Clock),
              std::tuple(0x5532U, 0x0102U, 24'999'000));
    EXPECT_STREQ(record.Name, "5532 Signal Gen ");
    EXPECT_THAT(record.Sets[0].Stored_Limits, ElementsAre(1, 2, 3));
    EXPECT_THAT(record.Sets[1].Stored_Limits, ElementsAre(4, 5, 6));
    EXPECT_THAT(record.Other_Calibration, ElementsAre(7, 8, 9));
}

// Whichever set-up write fails, the reset must go on to put every DAC at its zero code and then
// stop: the last two writes of a full reset are not expected here.
TEST_F(Signal_Generator, AResetWhoseDACSetUpFailsStillSetsTheOutputsToZero)
{
    const struct {
        std::string set_up;
        Trace after;
    } rows[] = {
        {"W DA: 08 CC 04 18 38 00 01",
         {"W DA: 08 CC 04 18 18 13 88", "W DA: 08 CC 04 1E 38 00 01", "W DA: 08 CC 04 1E 18 00 00",
          "W DA: 08 CC 04 1E 19 00 00"}},
        {"W DA: 08 CC 04 1E 38 00 01", {"W DA: 08 CC 04 1E 18 00 00", "W DA: 08 CC 04 1E 19 00 00"}},
    };
    for (const auto& [set_up, after] : rows) {
        SCOPED_TRACE(set_up);
        // Codes left over from earlier use, all different from the resting ones, so an output that
        // the reset skips is noticed.
        generator.dac_codes = {{{0x18, 0x18}, 1}, {{0x1E, 0x18}, 1500}, {{0x1E, 0x19}, 2000}};
        world.Fail(set_up);
        Reselect();
        const Trace writes = Take_At({0xDA});
        // The failed write is in the trace too, which makes it the mark from which the remaining
        // writes are compared.
        const auto failed = std::ranges::find(writes, set_up);
        ASSERT_NE(failed, writes.end());
        EXPECT_EQ(Trace(failed + 1, writes.end()), after);
        // The entries come in key order: the offset DAC, whose zero is code 5000, then the two
        // outputs.
        EXPECT_THAT(generator.dac_codes, ElementsAre(testing::Pair(testing::_, 5000), testing::Pair(testing::_, 0),
                                                     testing::Pair(testing::_, 0)));
    }
}

TEST_F(Signal_Generator, SwitchesAndConvertersSendTheirBytes)
{
    generator.adc_counts = -1000;
    double volts = 0;
    // A braced list is evaluated from left to right, so the ten calls match the ten writes below
    // one to one.
    for (const int32_t result :
         {KVT_5532_Set_XC_Ena(1), KVT_5532_Set_WVFRM_Relay(1), KVT_5532_Set_Freq_Cntr_Prescaler(2),
          KVT_5532_Set_Vout2_Relay(1), KVT_5532_Set_Vout1_Volts(1.5), KVT_5532_Set_Vout2_Volts(-4),
          KVT_5532_Set_SigGen_OffSet_Volts(1), KVT_5532_Set_Freq_Cntr_Comparator_Shutdown(1), KVT_5532_Set_SigGen(),
          KVT_5532_Read_ADC(&volts)})
        EXPECT_EQ(result, 0);
    // The two relays and the comparator shutdown are sent inverted, 1 as 00, and a prescaler of 2
    // is sent as 01. Vout2 at -4 V is -2000, F8 30 in two's complement; the offset at 1 V is 5000
    // + 1000 = 6000, 17 70.
    EXPECT_THAT(Writes(),
                ElementsAre("W DA: 04 C2 01", "W DA: 04 C1 00", "W DA: 04 C5 01", "W DA: 04 C6 00",
                            "W DA: 08 CC 04 1E 18 05 DC", "W DA: 08 CC 04 1E 19 F8 30", "W DA: 08 CC 04 18 18 17 70",
                            "W DA: 04 C4 00", "W DA: 06 CC 02 90 00", "W DA: 06 CD 02 90 00"));
    EXPECT_EQ(std::tuple(record.Vout1_Volts, record.Vout2_Volts, record.Offset_Volts), std::tuple(1.5, -4, 1));
    // -60 is the byte C4 as a signed number, the last switch written. The CC and CD commands after
    // it do not count as switches.
    EXPECT_EQ(record.Last_Switch_Command, -60);
    EXPECT_EQ(record.Counter.Control, 0x08);
    EXPECT_DOUBLE_EQ(volts, -0.4);

    world.Fail("W DA");
    EXPECT_EQ(KVT_5532_Set_XC_Ena(0), 52);
    EXPECT_EQ(KVT_5532_Set_Vout1_Volts(2), 9999);
    EXPECT_EQ(record.Vout1_Volts, 1.5);
    EXPECT_EQ(KVT_5532_Read_ADC(&volts), 9999);
    // A failed read clears the caller's value, so the -0.4 of the earlier reading cannot be taken
    // for a new one.
    EXPECT_EQ(volts, 0);
}

// Every calibrated DAC follows this rule.
TEST_F(Signal_Generator, VoltsThatTheDACCannotGiveSendNothing)
{
    // The calibration holds the limit in millivolts, the size of a code in millionths of a
    // millivolt, and the offset in millivolts. The code is (millivolts - offset) / size with the
    // fraction dropped: in the last row 10,100 / 0.308227 = 32,768. Codes from -32,768 to 65,535
    // fit the 16 bits. A size of 0 cannot be divided by, and huge or non-finite volts must be
    // refused before the conversion to an integer, which is undefined for them.
    const struct {
        Instrument_DAC_Calibration calibration;
        double volts;
        int code; // -1: refused
    } rows[] = {
        {{10'000, 1'000'000, 0}, 10, 10'000},
        {{10'000, 1'000'000, 0}, 10.001, -1},
        {{10'000, 1'000'000, 0}, -10.001, -1},
        {{10'000, 1'000'000, 0}, Not_A_Number, -1},
        {{10'000, 1'000'000, 0}, Infinity, -1},
        {{10'000, 1'000'000, 0}, -1e300, -1},
        {{10'000, 0, 0}, 0, -1},
        {{-1, -1, -1}, 0, -1},
        {{99'000, 1'000'000, 0}, 65.5355, 65'535},
        {{99'000, 1'000'000, 0}, 65.5365, -1},
        {{99'000, 1'000'000, 0}, -32.7685, 0x8000},
        {{99'000, 1'000'000, 0}, -32.7695, -1},
        {{10'001, 308'227, -10'100}, 0, 32'768},
    };
    for (const auto& [calibration, volts, code] : rows) {
        SCOPED_TRACE(volts);
        record.Vout1_Calibration = calibration;
        EXPECT_EQ(KVT_5532_Set_Vout1_Volts(volts), code < 0 ? 84 : 0);
        if (code >= 0) {
            // 24 is the 0x18 of the Vout1 writes. The simulator keeps the bare 16 bits, so -32,768
            // reads back as 0x8000.
            EXPECT_EQ((generator.dac_codes[{0x1E, 24}]), code);
        }
        EXPECT_EQ(Writes().size(), code < 0 ? 0U : 1U);
    }
}

TEST_F(Signal_Generator, StatusAndCalibrationWorkOnTheRecordPassed)
{
    std::ranges::copy(sim::From_Hex("0A 0B 0C FF 0E 88 10 34 12 01"), generator.status.begin() + 10);
    KVT_5532_SigGen_Record own{};
    // A blank record is refused without any traffic: the trace below starts with the status read.
    EXPECT_EQ(KVT_5532_Write_Calibration(&own), 9999);
    ASSERT_EQ(KVT_5532_Read_Status(&own), 0);
    EXPECT_THAT(Take(Event::I2C), ElementsAre("P DA", "W DA: 04 CF 20", "R DA [36]"));
    EXPECT_EQ(std::tuple(own.Serial, own.Status, own.Counter.Status, own.Counter.Cycles, own.Counter.Clocks,
                         own.Counter.Flags),
              std::tuple(0x0304U, 10U, 0xC8, 16U, 0x1234U, 1U));
    EXPECT_THAT(own.Status_Bytes, ElementsAre(11, 12, 0xFF, 14));
    // The driver's own record must stay untouched when the caller passes one.
    EXPECT_EQ(record.Serial, 0U);

    const sim::Bytes original = generator.memory;
    ASSERT_EQ(KVT_5532_Read_Calibration(&own), 0);
    std::fill(generator.memory.begin() + 8, generator.memory.begin() + 146, 0xAA);
    ASSERT_EQ(KVT_5532_Write_Calibration(&own), 0);
    EXPECT_EQ(generator.memory, original);

    own.Offset_Calibration.Offset = -4990;
    ASSERT_EQ(KVT_5532_Write_Calibration(&own), 0);
    // Null selects the driver's own record, which now receives the offset written from the
    // caller's.
    ASSERT_EQ(KVT_5532_Read_Calibration(nullptr), 0);
    EXPECT_EQ(record.Offset_Calibration.Offset, -4990);

    generator.status[4] = generator.memory[4] = 0x21;
    EXPECT_EQ(KVT_5532_Read_Status(nullptr), 161);
    EXPECT_EQ(KVT_5532_Read_Calibration(nullptr), 9999);
}

TEST_F(Signal_Generator, TheCounterConvergesOnAnySignal)
{
    double measured = 1;
    ASSERT_EQ(KVT_5532_Read_Frequency_Counter(&measured), 0);
    EXPECT_EQ(measured, 0);
    EXPECT_THAT(Take(Event::I2C_Write | Event::Sleep),
                ElementsAre("W DA: 04 C5 00", "sleep 20", "W DA: 07 DE 38 00 00 00", "sleep 20", "W DA: 04 DF 03",
                            "sleep 20", "sleep 100", "W DA: 04 CF 20", "sleep 20"));

    // The order matters, since each search starts from the range the last one settled on. 1 MHz
    // comes twice, reached once from below and once from above, and must end in the same range
    // both times.
    const struct {
        double hertz;
        int range;
        bool prescaled;
    } rows[] = {{1e3, 0x38, false},  {3e4, 0x30, false}, {1e6, 0x35, false}, {1e7, 0x36, true},
                {2.5e7, 0x37, true}, {1e6, 0x35, false}, {100, 0x38, false}};
    for (const auto& [hertz, range, prescaled] : rows) {
        SCOPED_TRACE(hertz);
        generator.signal_frequency = hertz;
        // The range may still be wrong in the first calls, but every call has to succeed; only the
        // reading after the twelfth is compared.
        for (int call = 0; call < 12; ++call)
            ASSERT_EQ(KVT_5532_Read_Frequency_Counter(&measured), 0);
        EXPECT_NEAR(measured, hertz, hertz * 1e-4);
        EXPECT_EQ(record.Counter.Range, range);
        EXPECT_EQ(generator.switches[0xC5], prescaled);
    }
}

TEST_F(Signal_Generator, AnAbsentGeneratorIsRefused)
{
    Select_Without(0xDA);
    double reading = 1;
    for (const int32_t result : {KVT_5532_Set_XC_Ena(1), KVT_5532_Set_Vout1_Volts(0), KVT_5532_Set_SigGen(),
                                 KVT_5532_Read_ADC(&reading), KVT_5532_Read_Frequency_Counter(nullptr)})
        EXPECT_EQ(result, 222);
    // Started at 1, so the 0 shows that a refused read still clears the caller's value.
    EXPECT_EQ(reading, 0);
    EXPECT_EQ(KVT_5532_Read_Status(nullptr), 9999);
    EXPECT_EQ(KVT_5532_Read_Calibration(nullptr), 9999);
    EXPECT_STREQ(record.Name, "Not Attached");
    EXPECT_THAT(Writes(), IsEmpty());
}

} // namespace
} // namespace qmb::test
