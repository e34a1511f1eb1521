// What the options and the request's switches make of the two passes.
#include <array>
#include <climits>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

// On family 101 at level 2 the integrator has 560 pF. The sample puts 2 V x 280 pF on it, which is 1 V or 13107 counts.
// The drift, which only the reference pass takes out, puts on it as much in every 10 ms.
class Results : public Task_Test {
protected:
    Results()
    {
        Connect(Model_Of_Family(101), sim::Sample::Capacitor(280 * pF));
        // 56 nA for 10 ms is 560 pC, or 1 V on 560 pF. A result that still has its drift is thus
        // off by an amount that is easy to recognise, such as 0.9 V after 9 ms.
        sequencer->drift_amperes = 56e-9;
        // The three inputs are given different values, so that a result shows which input it was
        // taken from: at 2 V on the sample they read 1.25, 3 and -2.
        sequencer->hv_monitor = [](const sim::Moment&) { return 1.25; };
        sequencer->sensor_1 = [](const sim::Moment& now) { return 1 + now.sample_volts; };
        sequencer->sensor_2 = [](const sim::Moment& now) { return -now.sample_volts; };
    }

    // Measures at the level that the fixture's numbers are worked out for, and expects success.
    // The change is applied after the level, so it could also replace it.
    static Outcome At_Level_2(
        Task_Kind kind, const Head_Change& change = [](auto&) {})
    {
        Outcome outcome = Measure(kind, [&](Tester_Request_Block& head) {
            head.Amplification_Level = 2;
            change(head);
        });
        EXPECT_EQ(outcome.common.Error_Code, 0);
        return outcome;
    }

    // Turns counts into volts at the converter's input, which is where the fixture's figures
    // apply.
    [[nodiscard]] double Input_Volts(int32_t counts) const { return counts * sequencer->Volts_Per_Count(); }
};

// The drift adds 0.9 V in 9 ms, so a charge of 1.9 means that no reference was subtracted. The
// rows also fix which option wins: sensor 2 over the HV monitor, giving -2, and the reference over
// sensor 2, giving the bare drift of 0.9. In that last case the charge is left unsubtracted too,
// since its reference is shown beside it.
TEST_F(Results, HysteresisOptions)
{
    // At the peak, the third point, the integrator has been open for 9 ms.
    const struct {
        Evaluation_Booleans options;
        double charge, sensor_1;
        size_t runs;
    } rows[] = {
        {{}, 1, 3, 2},
        {{.Raw_Values_Option = 1}, 1.9, 3, 1},
        {{.Sensor_1_Shows_HV_Monitor = 1}, 1, 1.25, 2},
        {{.Sensor_1_Shows_HV_Monitor = 1, .Sensor_1_Shows_Sensor_2 = 1}, 1, -2, 2},
        {{.Sensor_1_Shows_Sensor_2 = 1, .Sensor_1_Shows_Reference = 1}, 1.9, 0.9, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Set_Options(row.options);
        // The rows differ in the number of passes, so the runs are counted from zero for each.
        sequencer->runs.clear();
        const Result_Record peak = At_Level_2(Task_Kind::Hysteresis).results[2];
        EXPECT_NEAR(Input_Volts(peak.Charge), row.charge, 1e-3);
        EXPECT_NEAR(Input_Volts(peak.Sensor_1), row.sensor_1, 1e-3);
        EXPECT_NEAR(Input_Volts(peak.Sensor_2), -2, 1e-3);
        EXPECT_NEAR(Input_Volts(peak.HV_Monitor), 1.25, 1e-3);
        EXPECT_EQ(sequencer->runs.size(), row.runs);
    }
}

// The first measurement makes two runs and the second adds one, hence three. A charge of 1 and not
// 1.9 shows that the stored reference was still subtracted.
TEST_F(Results, MeasurementPassOnlyReusesTheLastReference)
{
    At_Level_2(Task_Kind::Hysteresis);
    const Outcome again = At_Level_2(Task_Kind::Hysteresis, [](auto& head) { head.Measurement_Pass_Only = 1; });
    EXPECT_EQ(sequencer->runs.size(), 3U);
    EXPECT_NEAR(Input_Volts(again.results[2].Charge), 1, 1e-3);
}

TEST_F(Results, LeakageOptions)
{
    // At the third point the measurement pass has integrated for 10 ms, and the reference pass for 9 ms.
    sequencer->sample = sim::Sample::Resistor(2 / 112e-9);
    const struct {
        Evaluation_Booleans options;
        int32_t skip_subtraction;
        double charge, monitor;
    } rows[] = {
        {{.Skip_Compensation = 1}, 0, 2.1, 0},
        {{.Skip_Compensation = 1}, 1, 3, 0},
        {{.Skip_Compensation = 1, .Leakage_Reference_Only = 1}, 1, 0.9, 0},
        {{.Skip_Compensation = 1, .Leakage_Reference_Only = 1, .Leakage_Measurement_Only = 1}, 0, 3, 0},
        {{.Raw_Values_Option = 1}, 0, 3, 1.25}, // The earlier runs' reference is not subtracted.
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Set_Options(row.options);
        const auto skip = [&](auto& head) { head.Skip_Reference_Subtraction = row.skip_subtraction; };
        const Result_Record point = At_Level_2(Task_Kind::Leakage, skip).results[2];
        EXPECT_NEAR(Input_Volts(point.Charge), row.charge, 1e-3);
        EXPECT_NEAR(Input_Volts(point.HV_Monitor), row.monitor, 1e-3);
    }
}

// The offset is in both passes, so the ordinary pulse cancels it and reads 2 V. That run also
// leaves a reference behind, so the order matters: if the raw pulse subtracted it, it would read 2
// V again and not 2.05.
TEST_F(Results, RawPulseSubtractsNoEarlierReference)
{
    sequencer->ramp_offset_volts = 0.05;
    EXPECT_NEAR(Volts(At_Level_2(Task_Kind::Pulse).results[0]), 2, 1e-3);
    Set_Options({.Raw_Values_Option = 1});
    EXPECT_NEAR(Volts(At_Level_2(Task_Kind::Pulse).results[0]), 2.05, 1e-3);
}

TEST_F(Results, CVAveragesItsPointsButSumsTheSecondSensor)
{
    // A swing of 1 V puts 280 pC on the 560 pF integrator, which is the 0.5 V expected here.
    const Result_Record step = At_Level_2(Task_Kind::CV).results[1];
    EXPECT_NEAR(Input_Volts(step.Charge), 0.5, 0.01);
    EXPECT_NEAR(Input_Volts(step.HV_Monitor), 1.25, 1e-3);
    EXPECT_NEAR(Input_Volts(step.Sensor_1), 1, 0.01);
    EXPECT_NEAR(Input_Volts(step.Sensor_2), -2, 0.02);

    // An empty list of steps is valid, unlike a negative count: it succeeds and drives nothing.
    const auto no_steps = CV({}, 1, Millisecond);
    sequencer->runs.clear();
    EXPECT_EQ(Run(no_steps), 0);
    EXPECT_EQ(Driven_Runs(), 0);
}

TEST_F(Results, FerroelectricLoopShowsItsRemanence)
{
    sequencer->sample = sim::Sample::Ferroelectric(50 * pF, 1e-9, 1);
    const auto request = Hysteresis(Triangle(5, 41), 100 * Microsecond);
    request->Common.Auto_Amplification = request->Common.Compensation = request->Delay_Enabled = 1;
    ASSERT_EQ(Run(request), 0);
    // Points 20 and 40 of the 41 are where the drive is back at 0 V, after the positive half and
    // at the end. The linear 50 pF holds nothing there, so what is left is the switched charge, 2
    // nC times 0.964 or about 1.93 nC. At the end the loop has closed and it is gone.
    EXPECT_NEAR(Coulombs(request.Results()[20]), 2e-9 * std::tanh(2), 1e-12);
    EXPECT_NEAR(Coulombs(request.Results()[40]), 0, 1e-12);
}

TEST_F(Results, ChargeBeyondItsWordSaturates)
{
    // The peak of 13,107 counts times a million is about 13 billion, far beyond 32 bits. Both
    // signs are checked, at the positive peak and at the negative one, because a wrapped value
    // could come out with either sign.
    What_Is_Tester_USD()->Charge_Factor = 1'000'000;
    const Outcome outcome = At_Level_2(Task_Kind::Hysteresis);
    EXPECT_EQ(outcome.results[2].Charge, INT_MAX);
    EXPECT_EQ(outcome.results[6].Charge, INT_MIN);
}

// Pulse_is_Sync marks the next pulse alone. That pulse makes a single run, without a reference or
// a search for the level although the latter is asked for. Its width is unchanged afterwards, so
// no results were written over the request.
TEST_F(Results, SyncPulseIsPlayedOnceAndLeavesTheRequest)
{
    const auto request = Pulses({2}, Millisecond);
    request->Common.Auto_Amplification = 1;
    request->Common.Amplification_Level = 2;
    Pulse_is_Sync();
    EXPECT_EQ(Run(request), 0);
    EXPECT_EQ(sequencer->runs.size(), 1U);
    EXPECT_EQ(request->Pulses[0].Pulse_Width, Millisecond);

    Pulse_is_Sync();
    // This sync pulse fails while being played and is used up all the same: the next pulse is an
    // ordinary one with a result.
    world.Fail("OUT 13");
    EXPECT_EQ(Run(request), 7);
    world.fails = nullptr;

    EXPECT_NEAR(Input_Volts(At_Level_2(Task_Kind::Pulse).results[0].Charge), 1, 1e-3);
}

// A refusal before anything is sent does not use up the mark, unlike a failure while playing. The
// next valid pulse is then the sync pulse, with one run and no results, and the one after it is
// ordinary again.
TEST_F(Results, ARefusedPulseLeavesTheSyncForTheNextOne)
{
    using R = Pulse_Request;
    const struct {
        const char* what;
        int32_t code;
        void (*spoil)(R&);
    } rows[] = {
        {"six pulses", 44, [](R& r) { r.Pulse_Count = 6; }},
        {"narrow", 21, [](R& r) { r.Pulses[0].Pulse_Width = 30; }},
        {"wide", 20, [](R& r) { r.Pulses[0].Pulse_Width = 1001 * Millisecond; }},
        {"short delay", 42, [](R& r) { r.Pulses[0].Pulse_Delay = 99; }},
        {"level", 6, [](R& r) { r.Pulses[0].Pulse_Level = INT_MIN; }},
        {"reference", 70,
         [](R& r) { What_Is_Tester_USD()->Reference_Resistor = 0, r.Common.Internal_Reference_2 = 1; }},
        {"amplifier", 31, [](R& r) { r.Common.Amplifier_Mode = -1; }},
    };
    for (const auto& [what, code, spoil] : rows) {
        SCOPED_TRACE(what);
        // The "reference" row changes the tester's record, so each row starts from a new
        // connection.
        Connect(Model_Of_Family(101), sim::Sample::Capacitor(280 * pF));
        Pulse_is_Sync();
        const auto refused = Pulses({2}, Millisecond);
        spoil(*refused.get());
        EXPECT_EQ(Run(refused), code);
        EXPECT_TRUE(sequencer->runs.empty());

        const auto played = Pulses({2}, Millisecond);
        EXPECT_EQ(Run(played), 0);
        EXPECT_EQ(sequencer->runs.size(), 1U) << "one acquisition, without a reference pass";
        EXPECT_EQ(played->Pulses[0].Pulse_Width, Millisecond) << "and no results";
        EXPECT_NEAR(Input_Volts(At_Level_2(Task_Kind::Pulse).results[0].Charge), 1, 1e-3);
    }
}

TEST_F(Results, ASyncPulseGivesNoVerdictOnItsLevelButItsFailures)
{
    // At level 0 the integrator overflows, which the search would answer with a higher level.
    const auto overflowing = [] {
        auto request = Pulses({2}, Millisecond);
        request->Common.Auto_Amplification = 1;
        request->Common.Amplification_Level = 0;
        return request;
    };
    EXPECT_EQ(Run(overflowing()), 0);
    // More than the two passes of a single attempt, so the search has tried other levels.
    EXPECT_GT(sequencer->runs.size(), 2U);

    // The same request is now accepted at its overflowing level. The mark is set again before the
    // next one, because each sync pulse uses it up.
    Pulse_is_Sync();
    EXPECT_EQ(Run(overflowing()), 0);
    Pulse_is_Sync();
    // A task that is too long is still refused for a sync pulse, so success above doesn't mean
    // that errors are ignored.
    What_Is_Tester_USD()->Max_Task_Length = 1;
    EXPECT_EQ(Run(overflowing()), 28);
}

TEST_F(Results, APulseKeepsTheHostsAttemptCountUntilItsAmplifierIsPrepared)
{
    const auto refused = [](Tester_Request_Block& head) {
        head.Amplifier_Mode = -1;
        head.Attempt_Count = 7;
    };
    // Only the first pair is spelled out; the others take their type from it.
    for (const auto& [kind, attempts] :
         {std::pair{Task_Kind::Pulse, 7}, {Task_Kind::Hysteresis, 0}, {Task_Kind::Leakage, 0}, {Task_Kind::CV, 0}}) {
        const Outcome outcome = Measure(kind, refused);
        EXPECT_EQ(outcome.common.Error_Code, 31) << kind;
        EXPECT_EQ(outcome.common.Attempt_Count, attempts) << kind;
    }
    // Once the amplifier is prepared, the host's 7 is replaced by the count of the attempts made,
    // which is 1 here.
    EXPECT_EQ(Measure(Task_Kind::Pulse, [](auto& head) { head.Attempt_Count = 7; }).common.Attempt_Count, 1);
}

TEST_F(Results, CVWithoutPointsSweepsTheBiasAlone)
{
    const auto request = CV({1, 2, 3}, 1, Millisecond);
    request->CV_Points_Per_Step = 0;
    EXPECT_EQ(Run(request), 0);
    EXPECT_EQ(Driven_Runs(), 3) << "each step is moved to, and no point is taken";
    for (const Result_Record& step : std::span(request.Results()).first(3)) {
        // The time is still filled in for each step, while the measured values stay 0.
        EXPECT_EQ(step.Time, Millisecond);
        EXPECT_EQ(std::tuple(step.Drive_Voltage, step.Charge, step.HV_Monitor, step.Sensor_1, step.Sensor_2),
                  std::tuple(0, 0, 0, 0, 0));
    }
}

TEST_F(Results, LcrModeDoesNotHideALaterTasksOvervoltage)
{
    // The overvoltage status is forced for the whole test. A leakage task with the LCR meter
    // ignores it and succeeds, and it runs before each of the other kinds, so an exemption that
    // outlived its task would turn their -5 into 0.
    sequencer->forced_status = 0x04;
    for (const Task_Kind kind : {Task_Kind::Hysteresis, Task_Kind::Multipass, Task_Kind::Pulse, Task_Kind::CV}) {
        EXPECT_EQ(Measure(Task_Kind::Leakage, [](auto& head) { head.Use_LCR_Meter = 1; }).common.Error_Code, 0);
        EXPECT_EQ(Measure(kind).common.Error_Code, -5) << kind;
    }
}

// Family 48 sets its header up in the normal mode, yet reads a run short enough for the fast mode back with the fast
// sense calibration that the table builder chose for it.
TEST_F(Task_Test, AShortRunOfFamily48IsReadBackWithTheFastSenseCalibration)
{
    Connect(Model_Of_Family(48), sim::Sample::Capacitor(280 * pF));
    What_Is_Tester_USD()->Has_ADC_Scale = 1;
    const auto peak = [&](int32_t fast_sense_scale, int32_t period) {
        // One of the nine factors differs from 1, so a result changes only if that factor was used
        // for it.
        const std::array<int32_t, 9> scale{1, 1, 1, 1, fast_sense_scale, 1, 1, 1, 1};
        EXPECT_EQ(Write_Tester_ADC_Scale(scale.data()), 0);
        // Writing the scale puts it in the memory; the recall is what brings it into use.
        Recall_Calibration_Values_from_EEPROM();
        const auto request = Hysteresis(Triangle(2), period);
        EXPECT_EQ(Run(request), 0);
        return request.Results()[5];
    };
    // 21 points of 10 us are below the model's 600 us for the fast mode, 21 of 100 us above it.
    const Result_Record unscaled = peak(1, 10 * Microsecond);
    EXPECT_NEAR(Coulombs(unscaled), 2 * 280 * pF, 5 * pF);
    // 21 points of 10 us last 210 us, so the factor applies and triples the charge. The tolerance
    // is 3 because rounding in the unscaled value is tripled with it. At 100 us the run lasts 2100
    // us and the factor must have no effect.
    EXPECT_NEAR(peak(3, 10 * Microsecond).Charge, 3 * unscaled.Charge, 3);
    EXPECT_NEAR(peak(3, 100 * Microsecond).Charge, unscaled.Charge, 1);
}

// Recalling the calibration reads the CSense offsets, which puts family 48 back in the normal mode. The read-back must
// still take the sense calibration of the mode that the tester was last set up for, as it did before the recall.
TEST_F(Task_Test, ARecallOfTheCalibrationLeavesTheReadBackOfFamily48WithItsSenseCalibration)
{
    Connect(Model_Of_Family(48), sim::Sample::Capacitor(280 * pF));
    What_Is_Tester_USD()->Has_ADC_Scale = 1;
    // The 3 makes the fast sense calibration differ from the normal one. With equal factors, a
    // read-back in the wrong mode would go unnoticed.
    const std::array<int32_t, 9> scale{1, 1, 1, 1, 3, 1, 1, 1, 1};
    EXPECT_EQ(Write_Tester_ADC_Scale(scale.data()), 0);
    Recall_Calibration_Values_from_EEPROM();
    const auto pulse_charge = [&] {
        const auto request = Pulses({2}, 10 * Microsecond);
        EXPECT_EQ(Run(request), 0);
        return request.Results()[0].Charge;
    };
    // This run must come first: it sets the mode whose calibration the pulses are then read back
    // with.
    EXPECT_EQ(Run(Hysteresis(Triangle(2), 10 * Microsecond)), 0); // short enough for the fast mode
    const int32_t before = pulse_charge();
    Recall_Calibration_Values_from_EEPROM();
    // Guards the comparison below, which two pulses without any charge would pass as well.
    EXPECT_NE(before, 0);
    EXPECT_NEAR(pulse_charge(), before, 1);
}

} // namespace
} // namespace qmb::test
