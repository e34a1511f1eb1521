/*
 * Runs the LCR driver's frequency sweep and its single pass against a simulated meter, and checks
 * both the shared record and the bytes sent over I2C. Sweep loads the record and issues command
 * -32; tests of one pass issue -31 on whatever the record holds. The sample is chosen through
 * sample_siemens and sample_farads, and the expected admittance is worked out from the same two
 * fields. Faults are arranged through world.Fail or the meter's own settings, and must be in place
 * before the command is issued.
 */
#include <complex>
#include <functional>
#include <numbers>

#include "tests/i2c_instruments/instrument_test.h"

namespace qmb::test {
namespace {

class LCR_Sweep : public Instrument_Test {
protected:
    int32_t Sweep(double start, double step, int32_t increments, int32_t settling_cycles = 10)
    {
        record.Start_Frequency = start;
        record.Increment_Frequency = step;
        record.Increments = increments;
        record.Settling_Cycles = settling_cycles;
        return LCR(-32);
    }

    [[nodiscard]] auto Parameters() const
    {
        return std::tuple(record.Start_Frequency, record.Increment_Frequency, record.Increments,
                          record.Settling_Cycles);
    }

    // The expected value is G + j2πfC at each frequency. N increments make N + 1 points, so the
    // loop includes Increments itself. The magnitude is checked as a ratio, which needs a sample
    // with some admittance, and the phase as a difference in degrees.
    void Expect_The_Samples_Admittance()
    {
        for (int point = 0; point <= record.Increments; ++point) {
            const double hertz = record.Start_Frequency + point * record.Increment_Frequency;
            const std::complex<double> siemens{meter.sample_siemens,
                                               2 * std::numbers::pi * hertz * meter.sample_farads};
            EXPECT_NEAR(std::hypot(record.Real[point], record.Imaginary[point]) / std::abs(siemens), 1, 2e-3) << hertz;
            EXPECT_NEAR(record.Phase[point], std::arg(siemens) * 180 / std::numbers::pi, 0.1) << hertz;
        }
    }

    KVT_5521_LCR_Record& record = *Get_KVT_5521_LCR();
};

TEST_F(LCR_Sweep, AcrossTheCrossoverEachSegmentHasItsOwnClockAndRange)
{
    // 63 kilohms at 1000 Hz, and 9.3 at 7100 Hz.
    meter.sample_siemens = 5e-6;
    // At 1000 Hz the susceptance is 2π x 1000 x 2.4e-9 = 15.1 uS; with the 5 uS conductance that
    // makes 15.9 uS, the 63 kilohms above.
    meter.sample_farads = 2.4e-9;
    ASSERT_EQ(Sweep(1000, 100, 100), 0);

    Expect_The_Samples_Admittance();
    // The segments run with parameters of their own, so the caller's must be back in the record
    // afterwards.
    EXPECT_EQ(Parameters(), std::tuple(1000, 100, 100, 10));
    EXPECT_EQ(std::pair(record.Range_Index, record.Converter_Clock), std::pair(2, 16'000'000));
    const std::string low = "W D6: 11 CC 0D 1A A0 0A 04 18 93 00 68 DB 00 3C 00 0A";
    const std::string high = "W D6: 11 CC 0D 1A A0 0A 03 A2 9C 00 0D 1B 00 27 00 0A";
    EXPECT_THAT(Writes(), Has_In_Order({"W D6: 04 C3 F3", "W D6: 07 CC 03 82 01 F3", low, "W D6: 07 CC 03 82 01 F2",
                                        low, "W D6: 04 C3 F0", "W D6: 07 CC 03 82 01 F5", high,
                                        "W D6: 07 CC 03 82 01 F4", high, "W D6: 07 CC 03 82 01 FC"}));
}

TEST_F(LCR_Sweep, AnInductiveSampleKeepsItsPhaseWhereverTheReadingsWrapAround)
{
    // A susceptance of the other sign: the phase lies between -90 and 0 degrees at every point.
    meter.sample_siemens = 5e-6;
    // At 1000 Hz std::arg gives -71.7 degrees. The same angle reported as 288.3 would fail, so the
    // driver has to bring it back into range.
    meter.sample_farads = -2.4e-9;
    ASSERT_EQ(Sweep(1000, 100, 100), 0);
    Expect_The_Samples_Admittance();
}

TEST_F(LCR_Sweep, ResistorsAreMeasuredInTheirRange)
{
    meter.busy_polls = 2;
    for (const auto& [ohms, range] : {std::pair{470e3, 0}, {22e3, 1}, {3300.0, 2}, {150.0, 3}}) {
        meter.sample_siemens = 1 / ohms;
        ASSERT_EQ(Sweep(20'000, 1000, 2), 0);
        EXPECT_EQ(record.Range_Index, range);
        Expect_The_Samples_Admittance();
    }
}

TEST_F(LCR_Sweep, ALastPointAloneAboveTheCrossoverIsASegment)
{
    meter.sample_siemens = 0;
    meter.sample_farads = 2.4e-9;
    // The points are 3000, 6000 and 9000 Hz. The last makes a segment with no increments, although
    // a caller who asks for 0 increments gets error 118.
    ASSERT_EQ(Sweep(3000, 3000, 2), 0);
    Expect_The_Samples_Admittance();
}

TEST_F(LCR_Sweep, APassFollowsTheConvertersProtocol)
{
    record.Excitation_Range = 9;
    record.Gain_Select = 1;
    ASSERT_EQ(LCR(-31), 0);
    // Sleeps are taken together with the writes, so the run below also fixes the waits between two
    // commands.
    const Trace traffic = Take(Event::I2C_Write | Event::Sleep);
    EXPECT_THAT(traffic, Has_Run({"W D6: 07 CC 03 1A 80 10", "sleep 20", "sleep 10", "W D6: 07 CC 03 1A 80 20"}));
    Trace steps;
    for (const char* step :
         {"80 B0", "B0 82", "81 08", "80 10", "80 20", "B0 8F", "B0 94", "B0 95", "B0 96", "B0 97", "80 A0"})
        steps.push_back(std::string("W D6: 07 CC 03 1A ") + step);
    EXPECT_THAT(traffic, Has_In_Order(steps));
    EXPECT_EQ(record.Reference_Real[0], 2500);
    EXPECT_EQ(record.Real[0], 0);
}

TEST_F(LCR_Sweep, BadParametersAreRefusedBeforeAnythingIsSent)
{
    // Most rows lie just outside a limit. NaN has rows of its own because every ordered comparison
    // with it is false, so a plain test for too low or too high lets it through. The last row has
    // valid fields but ends at 100,012 Hz.
    const struct {
        double start, step;
        int32_t increments, settling_cycles, error;
    } rows[] = {
        {99.9, 1, 1, 1, 116},      {100'001, 1, 1, 1, 116},        {Not_A_Number, 1, 1, 1, 116}, {100, 0.09, 1, 1, 117},
        {100, 100'001, 1, 1, 117}, {100, Not_A_Number, 1, 1, 117}, {100, 1, 0, 1, 118},          {100, 1, 512, 1, 118},
        {100, 1, 1, 0, 119},       {100, 1, 1, 2045, 119},         {100'000, 12, 1, 1, 120},
    };
    for (const auto& [start, step, increments, settling_cycles, error] : rows) {
        EXPECT_EQ(Sweep(start, step, increments, settling_cycles), error);
        EXPECT_EQ(record.Sweep_Check, static_cast<uint32_t>(error));
    }
    EXPECT_THAT(Writes(), IsEmpty());
    // The accepted side of two limits: 2044 settling cycles, and an end at 100,011 Hz.
    EXPECT_EQ(Sweep(100'000, 11, 1, 2044), 0);
    EXPECT_EQ(record.Sweep_Check, 0U);
}

TEST_F(LCR_Sweep, AFailureRestoresTheParametersAndTheSweepRelay)
{
    // In the first range search, the first segment, the second search and the second segment.
    for (const char* failing : {"W D6: 04 C3 F3", "W D6: 11 CC 0D 1A A0 0A 0C 49 BA 0C", "W D6: 04 C3 F0",
                                "W D6: 11 CC 0D 1A A0 0A 04 9B A5 01"}) {
        world.Fail(failing);
        EXPECT_NE(Sweep(3000, 3000, 3), 0) << failing;
        // Sweep loads all four parameters afresh in each round, so this sees only what the failure
        // just arranged left behind.
        EXPECT_EQ(Parameters(), std::tuple(3000, 3000, 3, 10));
        EXPECT_NE(meter.relays & 0x08, 0);
    }
}

TEST_F(LCR_Sweep, NoSignalIsAnErrorOnTheReferenceAndZeroOnTheSample)
{
    meter.sample_siemens = 0;
    ASSERT_EQ(Sweep(1500, 1, 1), 0);
    EXPECT_EQ(record.Real[0], 0);
    EXPECT_NEAR(record.Phase[0], 57.3, 0.1) << "only the lag of the reference path is left";

    meter.reference_counts = 0;
    EXPECT_EQ(Sweep(1500, 1, 1), 110);
}

TEST_F(LCR_Sweep, NothingWaitsForEverOrWritesBeyondTheBuffers)
{
    meter.endless = true;
    // Only points 509, 510 and 511 still fit. The index may reach 512, but nothing may be stored
    // there.
    record.Point_Index = 509;
    EXPECT_EQ(LCR(-31), 110);
    EXPECT_EQ(record.Point_Index, 512);
    record.Point_Index = -1;
    EXPECT_EQ(LCR(-31), 110);

    meter.busy_polls = 1'000'000;
    EXPECT_EQ(LCR(-34), 110);
    const auto before = world.now;
    EXPECT_EQ(Sweep(100, 1, 1, 2044), 110);
    // 2044 settling cycles at 100 Hz take 20.44 s, so a shorter time limit would refuse a valid
    // sweep.
    EXPECT_GT(world.now - before, 20'440ms) << "the slowest point must have its time";
}

TEST_F(LCR_Sweep, APassThatBreaksOffStillPowersTheConverterDown)
{
    const auto breaks_off = [&](const char* how, const std::function<void()>& arrange, int32_t error) {
        SCOPED_TRACE(how);
        // Each case starts by undoing the faults of the one before it.
        world.fails = nullptr;
        meter.endless = false;
        meter.busy_polls = 0;
        record.Point_Index = 0;
        arrange();
        // Drops the earlier traffic, so the power-down write found below belongs to this pass.
        Take(~0U);
        EXPECT_EQ(LCR(-31), error);
        EXPECT_FALSE(meter.Excites());
        EXPECT_THAT(Writes(), testing::Contains("W D6: 07 CC 03 1A 80 A0"));
    };
    breaks_off(
        "at the poll bound", [&] { meter.busy_polls = 1'000'000; }, 110);
    breaks_off(
        "at the end of the buffers", [&] { meter.endless = true; }, 110);
    breaks_off(
        "on a failed read of its status", [&] { world.Fail("R D6"); }, 113);
    breaks_off(
        "on a failed read of a point", [&] { world.Fail("W D6: 07 CC 03 1A B0 96"); }, 113);
    // The text ends in the middle of a byte: it matches the write of 80 10 but not the 80 A0 that
    // has to get through afterwards.
    breaks_off(
        "on a failed write of its excitation", [&] { world.Fail("W D6: 07 CC 03 1A 80 1"); }, 113);
}

} // namespace
} // namespace qmb::test
