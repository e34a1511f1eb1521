// A request that cannot be run is refused with its own code before anything is sent.
#include <climits>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

// One row of a refusal table. The spoil function breaks one rule of a request that would otherwise
// run, so that the code can come from that rule alone. It is a plain function pointer, so a row's
// lambda can't capture; whatever it needs besides the request must be static or reached through a
// global call such as What_Is_Tester_USD.
template <typename Request>
struct Refusal {
    const char* what;
    int32_t code;
    void (*spoil)(Request&);
    // The limit that the refusal must report in Common.Range_Value. A row that leaves it out
    // expects 0 there, so a stray value fails the test too.
    std::optional<int32_t> range_value = {};
};

// On family 101 the drive reaches codes of +-32767, and a voltage of 33061 gives the largest.
class Refusals : public Task_Test {
protected:
    // Makes a fresh valid request for each row, spoils it, and checks the code, the reported limit
    // and that neither bus carried anything. Request can't be deduced from a braced list of rows,
    // so callers name it and leave Make and Runner to deduction.
    template <typename Request, typename Make, typename Runner>
    void Expect_Refused(std::initializer_list<Refusal<Request>> rows, Make make, Runner run)
    {
        // The tester is connected once for the whole table. A row that changes the tester's record
        // or clock therefore leaves that change to the rows after it: such a row must stand last,
        // or each later row must set what it depends on.
        Connect(Model_Of_Family(101));
        for (const Refusal<Request>& row : rows) {
            SCOPED_TRACE(row.what);
            const Request_Block<Request> request = make();
            // Spoiling comes after making, so a change to the tester's record can't affect how the
            // valid request was built.
            row.spoil(*request.get());
            EXPECT_EQ(run(request), row.code);
            EXPECT_EQ(request->Common.Range_Value, row.range_value.value_or(0));
            EXPECT_THAT(Take(Event::USB | Event::I2C), testing::IsEmpty());
        }
    }

    // Run takes requests of several types, so its bare name can't be deduced as the Runner
    // argument. A generic lambda is one object that can be passed and still picks the right type
    // at the call.
    static constexpr auto Run_It = [](const auto& request) { return Run(request); };
};

// The valid request has 21 points, so an open point of 21 is the first index past the end, while
// -1 is still allowed. In "length that wraps", 8000 times 53,687,100 is 429,496,800,000, which cut
// to 32 bits leaves 70,400: a length computed that narrowly would look like a short run. In
// "voltage that wraps", INT_MIN times INT_MIN is 2^62, whose low 32 bits are zero and would pass
// for 0 V.
TEST_F(Refusals, Hysteresis)
{
    using R = Hysteresis_Request;
    Expect_Refused<R>(
        {
            {"short delay", 42, [](R& r) { r.Delay_Enabled = 1, r.Delay_Period = 99; }},
            {"long delay", 43, [](R& r) { r.Delay_Enabled = 1, r.Delay_Period = 20001 * Millisecond; }},
            {"no delay in ms", 42, [](R& r) { r.Delay_Enabled = r.Delay_Long_Unit = 1, r.Delay_Period = 0; }},
            {"long delay in ms", 43, [](R& r) { r.Delay_Enabled = r.Delay_Long_Unit = 1, r.Delay_Period = INT_MAX; }},
            {"four points", 40, [](R& r) { r.Point_Count = 4; }},
            {"negative count", 40, [](R& r) { r.Point_Count = INT_MIN; }},
            {"too many points", 44, [](R& r) { r.Point_Count = INT_MAX; }},
            {"no period", 41, [](R& r) { r.Period_Per_Point = 0; }},
            {"length that wraps", 39, [](R& r) { r.Point_Count = 8000, r.Period_Per_Point = 53'687'100; }},
            {"period beyond the divisor", 39, [](R& r) { r.Period_Per_Point = 500 * Millisecond; }},
            {"open point at the end", 75, [](R& r) { r.Common.Integrator_Open_Point = 21; }},
            {"open point below -1", 75, [](R& r) { r.Common.Integrator_Open_Point = -2; }},
            {"sync start", 76, [](R& r) { r.Common.Sync_Start_Point = INT_MAX; }},
            {"sync stop", 77, [](R& r) { r.Common.Sync_Stop_Point = 22; }},
            {"sync order", 78, [](R& r) { r.Common.Sync_Start_Point = 5, r.Common.Sync_Stop_Point = 3; }},
            {"voltage", 6, [](R& r) { *r.Point_Voltages = 33070; }},
            {"voltage that wraps", 6, [](R& r) { *r.Point_Voltages = r.Common.Voltage_Scale = INT_MIN; }},
            {"rest level", 6,
             [](R& r) {
                 // With every point at -20000, the offset below brings the points to about 12,800,
                 // well inside the range. What remains to be refused is the level at rest, where
                 // no point voltage counters the offset.
                 std::fill_n(r.Point_Voltages, r.Point_Count, -20000);
                 // One more than the largest code of 32767.
                 r.Common.Voltage_Offset = 32768;
             }},
        },
        [] { return Hysteresis(Triangle(1), Millisecond); }, Run_It);
}

// The valid request takes 25 units a point, short enough to need several passes; at 51 it is
// refused with 8 because one pass is enough. Unlike the single-pass hysteresis, the delay is
// checked even when Delay_Enabled is not set.
TEST_F(Refusals, Multipass)
{
    using R = Hysteresis_Request;
    Expect_Refused<R>(
        {
            {"no period", 41, [](R& r) { r.Period_Per_Point = 0; }},
            {"one pass would do", 8, [](R& r) { r.Period_Per_Point = 51; }},
            {"delay, though not enabled", 42, [](R& r) { r.Delay_Period = 0; }},
            {"four points", 40, [](R& r) { r.Point_Count = 4; }},
            {"tables beyond the buffer", 44,
             [](R& r) {
                 // Nothing in the table takes this choice back, so the last row runs under it as
                 // well.
                 Choose_Clock(true);
                 r.Point_Count = 32000, r.Period_Per_Point = 1;
             }},
            {"passes that never sample", 8, [](R&) { What_Is_Tester_USD()->Multipass_Sample_Delay = 3; }},
        },
        [] { return Hysteresis(Triangle(1), 25); }, Run_Multipass);
}

// Most rows spoil the second pulse, which shows that the checks go past the first one. The upper
// width comes back in microseconds: 1,000,000 is 1000 ms, and 1001 ms is just beyond it. A width
// of 0 is refused with the code for narrow ones but reports that upper limit, and a negative width
// is refused as too wide, not as too narrow.
TEST_F(Refusals, Pulse)
{
    using R = Pulse_Request;
    Expect_Refused<R>(
        {
            {"six pulses", 44, [](R& r) { r.Pulse_Count = 6; }},
            {"none", 44, [](R& r) { r.Pulse_Count = 0; }},
            {"narrow", 21, [](R& r) { r.Pulses[1].Pulse_Width = 30; }, 50},
            {"no width", 21, [](R& r) { r.Pulses[1].Pulse_Width = 0; }, 1'000'000},
            {"wide", 20, [](R& r) { r.Pulses[1].Pulse_Width = 1001 * Millisecond; }, 1'000'000},
            {"negative width", 20, [](R& r) { r.Pulses[0].Pulse_Width = INT_MIN; }, 1'000'000},
            {"short delay", 42, [](R& r) { r.Pulses[1].Pulse_Delay = 99; }},
            {"long delay", 43, [](R& r) { r.Pulses[1].Pulse_Delay_Long_Unit = 1, r.Pulses[1].Pulse_Delay = INT_MAX; }},
            {"level", 6, [](R& r) { r.Pulses[1].Pulse_Level = INT_MIN; }},
            {"start level", 6, [](R& r) { r.Pulses[0].Pulse_Start_Level = 34000; }},
            {"end level", 6, [](R& r) { r.Pulses[1].Pulse_End_Level = -34000; }},
        },
        [] {
            // Two pulses are needed, because the rows write to Pulses[1].
            return Pulses({1, 2}, Millisecond);
        },
        Run_It);
}

// The width of 1 ms is valid here and the tester's record is what makes it impossible. The answer
// is the same pair that a width of 0 gets: code 21 with the upper limit of 1,000,000.
TEST_F(Refusals, PulsesThatNoClockCanDivide)
{
    const struct {
        const char* what;
        void (*limit)(Tester_Capability_Record&);
    } rows[] = {
        {"no slow clock", [](auto& r) { r.Longest_Fast_Pulse = r.Timebase_Unit_B = 0; }},
        {"no words", [](auto& r) { r.Fast_Clock_Pulse_Words = r.Slow_Clock_Pulse_Words = 1; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Connecting inside the loop gives each row an unchanged record. Without it the second row
        // would still have the first one's missing slow clock and would prove nothing about the
        // words.
        Connect(Model_Of_Family(101));
        row.limit(*What_Is_Tester_USD());
        const auto request = Pulses({1}, Millisecond);
        EXPECT_EQ(Run(request), 21);
        EXPECT_EQ(request->Common.Range_Value, 1'000'000);
        EXPECT_TRUE(sequencer->runs.empty());
    }
}

// A soak of 0 is not refused as short, although 99 is: it passes the limits and fails later, for
// want of time to ramp. In the long unit the limits answer with other codes, 20 for none and 39
// for INT_MAX. The two rows with too many points lower the measurement time to 50, so that the
// count and not the length of the run is what gets refused.
TEST_F(Refusals, Leakage)
{
    using R = Leakage_Request;
    Expect_Refused<R>(
        {
            {"short soak", 60, [](R& r) { r.Soak_Period = 99; }},
            {"long soak", 61, [](R& r) { r.Soak_Period = INT_MAX; }},
            {"no soak in ms", 20, [](R& r) { r.Soak_Long_Unit = 1, r.Soak_Period = 0; }},
            {"long soak in ms", 39, [](R& r) { r.Soak_Long_Unit = 1, r.Soak_Period = INT_MAX; }},
            {"no time to ramp", 72, [](R& r) { r.Soak_Period = 0; }},
            {"no points", 44, [](R& r) { r.Leakage_Point_Count = 0; }},
            {"more than the stream counts", 44, [](R& r) { r.Leakage_Point_Count = 65520, r.Measurement_Time = 50; }},
            {"more than the buffers hold", 44, [](R& r) { r.Leakage_Point_Count = INT_MAX, r.Measurement_Time = 50; }},
            {"no period", 41, [](R& r) { r.Measurement_Time = 0; }},
            {"too short", 23, [](R& r) { r.Measurement_Time = 4; }, 50},
            {"too long", 27, [](R& r) { r.Measurement_Time = INT_MAX; }},
            {"period beyond the divisor", 39, [](R& r) { r.Measurement_Time = 500 * Millisecond; }},
            {"voltage", 6, [](R& r) { r.Leakage_Voltage = -34000; }},
        },
        [] { return Leakage(1, 10, Millisecond); }, Run_It);
}

// Every model gives a soak a positive shortest and longest. Under negative limits a negative soak may pass them; it is
// then refused as shorter than its ramp.
TEST_F(Refusals, NegativeSoak)
{
    using R = Leakage_Request;
    // Must be static: the rows' lambdas have no captures, and a local that isn't static could not
    // be called from them. It sets both limits every time, so no row depends on the one before.
    static constexpr auto soak = [](R& r, int32_t shortest, int32_t longest_ms, int32_t period) {
        // The shortest is in the units of Soak_Period and the longest in ms, with 100,000 units to
        // the ms.
        What_Is_Tester_USD()->Leakage_Soak = {.Min = shortest, .Max_ms = longest_ms};
        r.Soak_Period = period;
    };
    // The codes show the order of the checks: shortest (60), longest (61), ramp (72). Against a
    // shortest of -500, a soak of -499 is refused with 60, but -500 and -501 with 61. The longest
    // is compared in whole ms, cut towards zero: -199999 units count as -1 ms and pass a longest
    // of -1, while -200000 are -2 ms and don't. In the same way -99999 counts as 0 ms and passes a
    // longest of 0.
    Expect_Refused<R>(
        {
            {"below a positive shortest", 60, [](R& r) { soak(r, 100, 20000, -1); }},
            {"above a negative shortest", 60, [](R& r) { soak(r, -500, 20000, -499); }},
            {"at a negative shortest", 61, [](R& r) { soak(r, -500, 20000, -500); }},
            {"below a negative shortest", 61, [](R& r) { soak(r, -500, 20000, -501); }},
            {"with no shortest", 61, [](R& r) { soak(r, 0, 20000, -1); }},
            {"a whole ms below a negative longest", 61, [](R& r) { soak(r, 0, -1, -200000); }},
            {"within a negative longest", 72, [](R& r) { soak(r, 0, -1, -199999); }},
            {"within no longest", 72, [](R& r) { soak(r, 0, 0, -99999); }},
            {"positive, above a negative shortest", 72, [](R& r) { soak(r, -500, 20000, 1); }},
        },
        [] { return Leakage(1, 10, Millisecond); }, Run_It);
}

// A negative measurement time is too short for a positive shortest time, and for a negative one below it. One that
// passes has no length that the tester can run.
TEST_F(Refusals, NegativeMeasurementTime)
{
    using R = Leakage_Request;
    // Sets the shortest time of both clocks, so that the outcome doesn't depend on which of them
    // the run would take.
    static constexpr auto time = [](R& r, int32_t shortest, int32_t period) {
        What_Is_Tester_USD()->Fast_Clock.Min_Leakage_Time = What_Is_Tester_USD()->Slow_Clock.Min_Leakage_Time =
            shortest;
        r.Measurement_Time = period;
    };
    // The limit and the period are not in the same unit: a limit of -100 lies between the periods
    // -5 and -20. A new row can't be judged by comparing its two numbers directly.
    Expect_Refused<R>(
        {
            {"below a positive shortest", 23, [](R& r) { time(r, 50, -1); }, 50},
            {"above a negative shortest", 23, [](R& r) { time(r, -100, -5); }, -100},
            {"below a negative shortest", 27, [](R& r) { time(r, -100, -20); }},
        },
        [] { return Leakage(1, 10, Millisecond); }, Run_It);
}

// As the leakage's soak: a negative or zero delay or soak may pass negative limits. One that passes goes on to the
// soak, or to the reference element that the model lacks.
TEST_F(Refusals, NegativeCVWaits)
{
    using R = CV_Request;
    // The soak of INT_MAX is a backstop. A delay that passes its limits is then refused with 61,
    // so 61 in a delay row means that the delay was accepted and that nothing was run.
    static constexpr auto delay = [](R& r, int32_t shortest, int32_t longest_ms, int32_t period) {
        What_Is_Tester_USD()->CV_Delay = {.Min = shortest, .Max_ms = longest_ms};
        r.CV_Delay = period;
        r.CV_Soak_Period = INT_MAX;
    };
    // The delay limits are put back to positive ones first, because the delay rows before have
    // changed them and the request's own delay must pass here. The backstop is the reference: with
    // Cref_Base at 0 and the reference asked for, a soak that passes is refused with 70.
    static constexpr auto soak = [](R& r, int32_t shortest, int32_t longest_ms, int32_t period) {
        What_Is_Tester_USD()->CV_Delay = {.Min = 100, .Max_ms = 20000};
        What_Is_Tester_USD()->CV_Soak = {.Min = shortest, .Max_ms = longest_ms};
        What_Is_Tester_USD()->Cref_Base = 0;
        r.CV_Soak_Period = period;
        r.Common.Internal_Reference_1 = 1;
    };
    // Here the limits work as signed numbers, unlike the leakage's soak: against a shortest of
    // -500, -501 is refused and -499 passes. A longest of -1 ms lets -499 and 0 through, yet a
    // positive longest refuses -1. The row with -200000 lowers the shortest to -300000, so that
    // the first check lets it reach the second.
    Expect_Refused<R>(
        {
            {"delay below a negative shortest", 42, [](R& r) { delay(r, -500, -1, -501); }, -500},
            {"negative delay within a positive longest", 43, [](R& r) { delay(r, -500, 20000, -1); }},
            {"negative delay a whole ms below the longest", 43, [](R& r) { delay(r, -300000, -1, -200000); }},
            {"negative delay within a negative longest", 61, [](R& r) { delay(r, -500, -1, -499); }},
            {"no delay under a negative longest", 61, [](R& r) { delay(r, -500, -1, 0); }},
            {"soak below a negative shortest", 60, [](R& r) { soak(r, -500, -1, -501); }, -500},
            {"negative soak within a positive longest", 61, [](R& r) { soak(r, -500, 20000, -1); }},
            {"negative soak a whole ms below the longest", 61, [](R& r) { soak(r, -300000, -1, -200000); }},
            {"negative soak within a negative longest", 70, [](R& r) { soak(r, -500, -1, -499); }},
            {"no soak under a negative longest", 70, [](R& r) { soak(r, 0, -1, 0); }},
        },
        [] {
            return CV({1, 2}, 1, Millisecond);
        },
        Run_It);
}

// A bias of 33000 is below the 33061 that the drive can reach, so the tickle on top of it is what
// takes it out of range; -33100 is out by itself. In "tickle that wraps", INT_MIN plus INT_MIN is
// -2^32, which is 0 in 32 bits. The last row changes the tester's record and so has to stay last.
TEST_F(Refusals, CV)
{
    using R = CV_Request;
    Expect_Refused<R>(
        {
            {"short tickle", 21, [](R& r) { r.Tickle_Period = 49; }, 50},
            {"long tickle", 21, [](R& r) { r.Tickle_Period = 501 * Millisecond; }, 500'000},
            {"short delay", 42, [](R& r) { r.CV_Delay = 99; }, 100},
            {"long delay", 43, [](R& r) { r.CV_Delay = INT_MAX; }},
            {"short soak", 60, [](R& r) { r.CV_Soak_Period = -1; }, 100},
            {"long soak", 61, [](R& r) { r.CV_Soak_Period = INT_MAX; }},
            {"negative points", 44, [](R& r) { r.CV_Points_Per_Step = -1; }},
            {"too many points", 44, [](R& r) { r.CV_Points_Per_Step = INT_MAX; }},
            {"negative steps", 44, [](R& r) { r.Bias_Step_Count = -1; }},
            {"too many steps", 44, [](R& r) { r.Bias_Step_Count = INT_MAX; }},
            {"start level", 6, [](R& r) { r.Bias_Steps->Bias_Start_Level = 34000; }},
            {"bias with the tickle", 6, [](R& r) { r.Bias_Steps->Bias_Level = 33000; }},
            {"bias alone", 6, [](R& r) { r.Bias_Steps->Bias_Level = -33100; }},
            {"tickle that wraps", 6, [](R& r) { r.Tickle_Voltage = r.Common.Voltage_Offset = INT_MIN; }},
            {"tickle of too few words", 21, [](R&) { What_Is_Tester_USD()->Min_Pulse_Count = 5000; }},
        },
        [] {
            return CV({1, 2}, 1, Millisecond);
        },
        Run_It);

    // A new connection, which also drops the changed Min_Pulse_Count of the last row.
    Connect(Model_Of_Family(120));
    // The second argument is the tickle voltage. At 0 it is smaller than one step of the drive,
    // which gives a code of its own, 25, and reports the step.
    const auto request = CV({1}, 0, Millisecond);
    EXPECT_EQ(Run(request), 25);
    // That is 4.82 mV, cut to a whole number.
    EXPECT_EQ(request->Common.Range_Value, 4); // A step of 9.87 V / 2048, in mV.
}

// Limits that only the model's record sets: its buffers, its longest task and its longest measured pulse. Family 48
// has no fast twin whose record a short run would take instead.
TEST_F(Refusals, WhatTheModelCannotHoldOrTime)
{
    const struct {
        const char* what;
        Task_Kind kind;
        void (*limit)(Tester_Capability_Record&);
        int32_t code;
    } rows[] = {
        {"hysteresis beyond the tables", Task_Kind::Hysteresis, [](auto& r) { r.Words_Per_Point = 30000; }, 44},
        {"pulse beyond the tables", Task_Kind::Pulse, [](auto& r) { r.Pulse_Rest_Words = 500000; }, 44},
        {"long hysteresis", Task_Kind::Hysteresis, [](auto& r) { r.Max_Task_Length = 1; }, 26},
        {"long multi-pass", Task_Kind::Multipass, [](auto& r) { r.Max_Task_Length = 1; }, 26},
        {"long leakage", Task_Kind::Leakage, [](auto& r) { r.Max_Task_Length = 1; }, 27},
        {"long pulse", Task_Kind::Pulse, [](auto& r) { r.Max_Task_Length = 1; }, 28},
        {"long measured pulse", Task_Kind::Pulse, [](auto& r) { r.Max_Measured_Pulse_us = 1; }, 28},
        {"long tickle", Task_Kind::CV, [](auto& r) { r.Max_Measured_Pulse_us = 1; }, 28},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Restores the record that the row before has changed.
        Connect(Model_Of_Family(48));
        row.limit(*What_Is_Tester_USD());
        EXPECT_EQ(Measure(row.kind).common.Error_Code, row.code);
        EXPECT_EQ(Driven_Runs(), 0);
    }
}

// The period counts as unsigned, so that a negative one is longer than any task that a tester can run.
TEST_F(Refusals, ANegativeHysteresisPeriodIsTooLong)
{
    Connect(Model_Of_Family(101));
    // Read as unsigned, -1 is 4,294,967,295 units, or about 43 s for one point. INT_MIN gives the
    // smallest value that a negative period can have, 2,147,483,648 units or about 21 s, so the
    // rest are covered if it is refused.
    for (const int32_t period : {-1, -Millisecond, INT_MIN}) {
        SCOPED_TRACE(period);
        EXPECT_EQ(Run(Hysteresis(Triangle(1), period)), 26);
        EXPECT_EQ(Driven_Runs(), 0);
    }
}

// Scaled with factors of 1 and offsets of 0, a run would come back valid with the drive and the charge of another
// tester. Until a recall has read every record that the tester has, each measurement and output is refused with the
// memory's code, and nothing is sent.
TEST_F(Refusals, ACalibrationThatCouldNotBeReadIsNotTakenForTheTesters)
{
    const struct {
        const char* what;
        int family;
        // The start of the text of the bus events that are made to fail. The second row names one
        // particular write, which shows that a single unread record is enough for a refusal.
        const char* failing;
        // How many of the matching events fail before the rest succeed. INT_MAX stands for all of
        // them; with 4, the fifth works, and the recall recovers on its own.
        int failures;
        bool switches_off;
        int32_t code;
    } rows[] = {
        {"every read of a rapid tester", 50, "R A2", INT_MAX, false, 52},
        {"the CSense offsets of a full-size tester", 101, "W A2: 1F 60", INT_MAX, false, 52},
        {"a read that works when the record is tried again", 50, "R A2", 4, false, 0},
        {"a memory that the switches leave unread", 50, "R A2", INT_MAX, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Connect is not used here, because the failures must be in place before Select, which
        // does the first recall.
        Start_Afresh();
        Plug_Model(Model_Of_Family(row.family));
        // The counter moves only on events that match, since && skips it for others. It belongs to
        // the closure, hence mutable, and starts at 0 for each row. The closure refers to this
        // iteration's row, so it must be removed before the iteration ends.
        world.fails = [&, failed = 0](const Event& event) mutable {
            return event.Text().starts_with(row.failing) && failed++ < row.failures;
        };
        Select();
        // The failures are still active here. The recall succeeds nevertheless, because with the
        // switches off it has no record to read, and that lifts the refusal left by Select.
        if (row.switches_off) {
            Tester_Capability_Record& record = *What_Is_Tester_USD();
            record.Has_ADC_Scale = record.Has_ADC_Offsets = record.Has_Drive_DAC_Correction = 0;
            record.Has_CSense_Offsets = 0;
            Recall_Calibration_Values_from_EEPROM();
        }
        // The memory works again from here on, so a refusal below comes from what the driver
        // remembers of the failed recall and not from a new failure.
        world.fails = nullptr;
        // Discards the traffic of the selection, so that the check for silence covers the
        // measurements and the output alone.
        Take(Event::USB);
        for (const Task_Kind kind : {Task_Kind::Hysteresis, Task_Kind::Leakage})
            EXPECT_EQ(Measure(kind).common.Error_Code, row.code) << kind;
        // These rows have really measured, so the checks for silence don't apply to them.
        if (row.code == 0)
            continue;
        const auto output = New_Request<DC_Bias_Request>();
        output->DC_Level = Voltage(1);
        External_Tester_IO_Control(Tester_IOCTL_DC_Bias, output.get());
        EXPECT_EQ(output->Common.Error_Code, row.code);
        EXPECT_THAT(Take(Event::USB), testing::IsEmpty());
        Cancel_LRN_Waveform_or_Bias(); // As after any output, so that the next measurement may run.

        // A recall that succeeds is enough to lift the refusal, without selecting the tester
        // again.
        Recall_Calibration_Values_from_EEPROM();
        EXPECT_EQ(Measure(Task_Kind::Hysteresis).common.Error_Code, 0);
    }
}

TEST_F(Refusals, EveryTaskNeedsASelectionAndTheReferencesThatItAsksFor)
{
    // Listed but not selected: each kind of task must then answer 2. After the selection the same
    // tasks get as far as the reference, which this model lacks, and answer 70.
    Plug_Model(Model_Of_Family(120));
    List();
    for (const Task_Kind kind : All_Tasks)
        EXPECT_EQ(Measure(kind).common.Error_Code, 2) << kind;

    Select();
    for (const Task_Kind kind : All_Tasks)
        EXPECT_EQ(Measure(kind, [](auto& head) { head.Internal_Reference_2 = 1; }).common.Error_Code, 70) << kind;
    // Covers both loops, since nothing has cleared the list of runs in between.
    EXPECT_TRUE(sequencer->runs.empty());
}

// Each row pairs a request's switch with the field of the record that says whether the model has
// that element. Setting one field to 0 at a time would expose a switch that is checked against the
// wrong element.
TEST_F(Refusals, EachBuiltInReferenceNeedsItsOwnElement)
{
    const struct {
        int32_t Tester_Request_Block::*asked;
        int32_t Tester_Capability_Record::*element;
    } rows[] = {{&Tester_Request_Block::Internal_Reference_1, &Tester_Capability_Record::Cref_Base},
                {&Tester_Request_Block::Internal_Reference_2, &Tester_Capability_Record::Reference_Resistor},
                {&Tester_Request_Block::Internal_Reference_3, &Tester_Capability_Record::Reference_Ferroelectric_A},
                {&Tester_Request_Block::Internal_Reference_4, &Tester_Capability_Record::Reference_Ferroelectric_B}};
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Connect(Model_Of_Family(48));
        const auto ask = [&](Tester_Request_Block& head) { head.*row.asked = 1; };
        // With the element in place the same request runs. This shows that the 70 below comes from
        // the element's absence.
        EXPECT_EQ(Measure(Task_Kind::Hysteresis, ask).common.Error_Code, 0);
        What_Is_Tester_USD()->*row.element = 0;
        // The run above has been recorded and would spoil the check for no runs.
        sequencer->runs.clear();
        EXPECT_EQ(Measure(Task_Kind::Hysteresis, ask).common.Error_Code, 70);
        EXPECT_TRUE(sequencer->runs.empty());
    }
}

// The two rows with 0xFE6D differ in their last number alone: 6 is refused with 330 and 7 is
// accepted, which fixes the boundary.
TEST_F(Refusals, ImpedanceNeedsARecentFullSizeTester)
{
    const struct {
        Model model;
        int32_t task_code, outcome;
    } rows[] = {{Model_Of_Family(50), 220, 330},
                {{"", 48, 0xFE6D, 6}, 220, 330},
                {{"", 48, 0xFE6D, 7}, 220, 0},
                {{"", 103, 0xFE73, 5}, 130, 330}};
    for (const auto& row : rows) {
        Connect(row.model);
        const Outcome outcome = Measure(Task_Kind::Hysteresis, [&](auto& head) { head.Task_Code = row.task_code; });
        EXPECT_EQ(outcome.common.Error_Code, row.outcome) << row.model.family;
        // The caller's task code must come back unchanged, whether or not the task was refused.
        EXPECT_EQ(outcome.common.Task_Code, row.task_code);
    }
}

// On family 48 the levels run from 0 to 5, and values far outside end at the nearer bound without
// an error.
TEST_F(Refusals, LevelsAreBroughtIntoTheModelsRange)
{
    Connect(Model_Of_Family(48));
    const auto level_after = [](Task_Kind kind, int32_t level) {
        return Measure(kind, [=](auto& head) { head.Amplification_Level = level; }).common.Amplification_Level;
    };
    for (const Task_Kind kind : All_Tasks) {
        EXPECT_EQ(level_after(kind, INT_MIN), 0) << kind;
        EXPECT_EQ(level_after(kind, 100), 5) << kind;
    }
    // Set after the loop, because under this option a pulse keeps its level of 7. The leakage is
    // still brought down to 5, so the option doesn't reach it.
    Set_Options({.Keep_Unclamped_Level = 1});
    EXPECT_EQ(level_after(Task_Kind::Pulse, 7), 7);
    EXPECT_EQ(level_after(Task_Kind::Leakage, 7), 5);
}

} // namespace
} // namespace qmb::test
