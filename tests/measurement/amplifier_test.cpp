// The tasks with amplifiers and accessories: the right voltage reaches the sample, and nothing stays live afterwards.
#include <algorithm>
#include <cmath>

#include "simulator/amplifiers/drive_path.h"
#include "simulator/amplifiers/field_board.h"
#include "simulator/instruments/lcr_meter.h"
#include "simulator/instruments/usb_stages.h"
#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

// Base of the tests with a part in the drive path. path and the reference returned by
// Connect_Through belong to the latest tester; a further call starts a new one.
class Amplified_Test : public Task_Test {
protected:
    /// Selects a tester with a 1 pF sample behind that part.
    template <typename Part, typename... Arguments>
    Part& Connect_Through(Arguments... arguments)
    {
        Start_Afresh();
        Plug_Model(Model_Of_Family(family), sim::Sample::Capacitor(pF));
        // The path has to be fed by the sequencer and hold its part before Select, so that the
        // part is there when the driver looks for accessories.
        path = &tester->Fit<sim::Drive_Path>();
        path->Feed(*sequencer);
        Part& part = path->Add<Part>(arguments...);
        Select();
        // The record itself is not used. Reading the configuration is what asks for high-voltage
        // mode on the parts that have one.
        Accessory_Configuration_Record configuration{};
        External_Tester_IO_Control(Tester_IOCTL_Accessory_Configuration, &configuration);
        return part;
    }

    static void Externally(Tester_Request_Block& head)
    {
        head.Amplifier_Mode = 2;
        head.Amplification_Level = 2;
    }

    static void Internally(Tester_Request_Block& head)
    {
        head.Amplifier_Mode = 1;
        head.Amplification_Level = 2;
    }

    // Needs at least one run: back() on an empty list is undefined, so tests that expect a refusal
    // check runs.empty() instead.
    [[nodiscard]] double Peak_Volts() const { return sequencer->runs.back().peak_sample_volts; }

    sim::Drive_Path* path = nullptr;
    // Read by Connect_Through, so a test that wants another family sets it first.
    int family = 101;
};

class Amplified : public Amplified_Test, public testing::WithParamInterface<Task_Kind> {
protected:
    // The drive of 2 V is amplified 400 times. On 1 pF that is 800 pC, of which CV is expected to
    // report half. Leakage is left out because its results are currents.
    void Expect_800_Volts_And_A_Dead_Route()
    {
        const Outcome outcome = Measure(GetParam(), Externally);
        EXPECT_EQ(outcome.common.Error_Code, 0);
        EXPECT_NEAR(Peak_Volts(), 800, 8);
        EXPECT_FALSE(path->Route_Is_Live());
        if (GetParam() != Task_Kind::Leakage) {
            const double coulombs = Coulombs(std::ranges::max(outcome.results, {}, &Result_Record::Charge));
            EXPECT_NEAR(coulombs, GetParam() == Task_Kind::CV ? 400 * pF : 800 * pF, 8 * pF);
        }
    }
};

TEST_P(Amplified, ThroughAnExternalAmplifier)
{
    Connect_Through<sim::Amplifier_Board>();
    Expect_800_Volts_And_A_Dead_Route();
    Connect_Through<sim::HV_Interface>();
    Expect_800_Volts_And_A_Dead_Route();
}

TEST_P(Amplified, AVoltageBeyondTheAmplifierIsNeverRouted)
{
    Connect_Through<sim::Amplifier_Board>(2300, sim::Amplifier_Rating{.volts = 1000});
    // 2.6 V x 400 = 1040 V, just over the 1000 V rating. The refusal has to come before any run
    // and before the route is closed.
    EXPECT_EQ(Measure(GetParam(), Externally, 2.6).common.Error_Code, 33);
    EXPECT_TRUE(sequencer->runs.empty());
    EXPECT_FALSE(path->Route_Is_Live());
}

TEST_P(Amplified, NoEndingLeavesTheRouteLive)
{
    sim::Amplifier_Board& board = Connect_Through<sim::Amplifier_Board>();
    const auto expect_ending = [&](int32_t code) {
        const Outcome outcome = Measure(GetParam(), Externally);
        EXPECT_EQ(outcome.common.Error_Code, code);
        EXPECT_FALSE(path->Route_Is_Live()) << code;
        EXPECT_FALSE(sequencer->Running()) << code;
        // Cleared here so that each ending is caused by its own fault alone.
        world.fails = nullptr;
    };

    world.stop_window.updates_until_press = 2;
    expect_ending(9);
    world.Fail("OUT 13", 1);
    expect_ending(7);
    world.Fail("IN 14", 1);
    expect_ending(10);
    // Nothing takes this hook off again, so the board's fault comes last.
    sequencer->before_task = [&](const sim::Task&) { board.fault = true; };
    expect_ending(32);
}

TEST_P(Amplified, ThroughThe500VoltAmplifierWithTheChambersSensorQuiet)
{
    auto& amplifier = Connect_Through<sim::Controller_Amplifier>(sim::Controller_Amplifier::Task_Mode_500V);
    auto& chamber = world.Plug<sim::Chamber>();
    // The chamber was plugged in after Connect_Through had selected the tester, so it takes
    // another Select to be found.
    Select();
    ASSERT_EQ(Set_Internal_Amp_Level(3), 0U);
    // The hook looks at both devices as the task starts. The checks after Measure see only the
    // restored state and could not tell whether the amplifier was ever in its task mode.
    sequencer->before_task = [&](const sim::Task&) {
        EXPECT_TRUE(amplifier.in_task);
        EXPECT_FALSE(chamber.digital_reads);
    };
    EXPECT_EQ(Measure(GetParam(), Internally).common.Error_Code, 0);
    // 2 V at the 50 times gain of level 3.
    EXPECT_NEAR(Peak_Volts(), 100, 1);
    EXPECT_FALSE(amplifier.in_task);
    EXPECT_TRUE(chamber.digital_reads);

    sequencer->before_task = [&](const sim::Task&) { amplifier.fault = 0x10; };
    EXPECT_EQ(Measure(GetParam(), Internally).common.Error_Code, 92);
    EXPECT_FALSE(amplifier.Engaged());
    EXPECT_FALSE(amplifier.in_task);
}

TEST_F(Amplified_Test, OnlyAChamberWithDigitalReadsIsToldToStopThemForATask)
{
    for (const auto& [version, packets] : {std::pair{uint16_t{1542}, 2}, {uint16_t{1541}, 0}}) {
        Start_Afresh();
        Plug_Model(Model_Of_Family(101), sim::Sample::Capacitor(pF));
        world.Plug<sim::Chamber>(version);
        Select();
        EXPECT_EQ(Measure(Task_Kind::Hysteresis).common.Error_Code, 0);
        const Trace sent = Take(Event::Bulk_Out);
        // Counts both forms of the command, since the chamber is told once before the task and
        // once after it. The older version must get neither.
        EXPECT_EQ(
            std::ranges::count_if(
                sent, [](const std::string& line) { return line.ends_with(": AE") || line.ends_with(": AE 01"); }),
            packets)
            << version;
    }
}

TEST_P(Amplified, AnInternalAmplifierThatCannotEnterItsTaskModeIsNeverDriven)
{
    auto& amplifier = Connect_Through<sim::Controller_Amplifier>(sim::Controller_Amplifier::Task_Mode_500V);
    ASSERT_EQ(Set_Internal_Amp_Level(3), 0U);
    // Fails only the CA write that carries 0; the same command with another value still gets
    // through. The size is tested first so that the indexing stays in bounds.
    world.fails = [](const Event& event) {
        return event.kind == Event::I2C_Write && event.data.size() >= 3 && event.data[1] == 0xCA && event.data[2] == 0;
    };
    EXPECT_EQ(Measure(GetParam(), Internally).common.Error_Code, 52);
    EXPECT_TRUE(sequencer->runs.empty());
    EXPECT_FALSE(amplifier.in_task);
    EXPECT_FALSE(amplifier.Engaged());
    EXPECT_FALSE(path->Route_Is_Live());
    EXPECT_EQ(sequencer->Drive_Volts(), 0);
}

TEST_P(Amplified, TheInternalAmplifierMustBeReady)
{
    Connect_Through<sim::Amplifier_Board>();
    EXPECT_EQ(Measure(GetParam(), Internally).common.Error_Code, 29);
    // The interlock opens after the tester has been selected, so error 56 has to come from a check
    // made for the measurement itself.
    Connect_Through<sim::Controller_Amplifier>(sim::Controller_Amplifier::Stepped_200V).interlock_open = true;
    EXPECT_EQ(Measure(GetParam(), Internally).common.Error_Code, 56);
    EXPECT_TRUE(sequencer->runs.empty());
}

// The record's smallest tickle, at its largest, is 65.536 in the tester's own drive. Behind an amplifier it is given as
// it leaves it: x 50 at the 500 V amplifier's top range, x 400 behind the interface.
TEST_F(Amplified_Test, TheSmallestTickleIsGivenAsItLeavesTheAmplifier)
{
    // The refusal with 25 returns the limit in Range_Value as a whole number, with the fraction
    // dropped: 65.536 x 50 = 3276.8 becomes 3276, and x 400 = 26214.4 becomes 26214.
    const auto smallest_tickle = [](void (*head)(Tester_Request_Block&)) {
        What_Is_Tester_USD()->Min_Tickle_Voltage = INT32_MAX;
        const auto request = CV({1}, 0, Millisecond);
        head(request->Common);
        EXPECT_EQ(Run(request), 25);
        return request->Common.Range_Value;
    };
    Connect_Through<sim::Controller_Amplifier>(sim::Controller_Amplifier::Task_Mode_500V);
    ASSERT_EQ(Set_Internal_Amp_Level(3), 0U);
    // The amplifier is fitted but not asked for, so the limit is that of the tester's own drive.
    EXPECT_EQ(smallest_tickle([](Tester_Request_Block&) {}), 65);
    EXPECT_EQ(smallest_tickle(Internally), 3276);
    Connect_Through<sim::HV_Interface>();
    EXPECT_EQ(smallest_tickle(Externally), 26214);
    EXPECT_TRUE(sequencer->runs.empty());
}

// Runs each TEST_P once for every task kind. The prefix is empty, and the printed task kind ends
// the test's name.
INSTANTIATE_TEST_SUITE_P(, Amplified, testing::ValuesIn(All_Tasks), testing::PrintToStringParamName());

TEST_F(Amplified_Test, AMultipassPeriodThatNeedsNoPassesIsRefusedBeforeTheAmplifierIsAsked)
{
    Connect_Through<sim::Amplifier_Board>();
    Choose_Clock(false);
    const auto request = Hysteresis(Triangle(1), What_Is_Tester_USD()->Slow_Clock.Min_Period + 1);
    // The board is no internal amplifier, so asking about one would give 29. Getting 8 shows that
    // the period is checked first.
    Internally(request->Common);
    EXPECT_EQ(Run_Multipass(request), 8);
}

TEST_F(Amplified_Test, LevelsBesideThePointsCountAgainstTheAmplifiersLimit)
{
    // At 400 times gain the 1000 V rating allows 2.5 V of drive, so the 3 V levels below stand for
    // 1200 V.
    Connect_Through<sim::Amplifier_Board>(2300, sim::Amplifier_Rating{.volts = 1000});
    const auto outcome_of = [](const auto& request) {
        Externally(request->Common);
        return Run(request);
    };

    // The points of -3 V cancel the offset of 3 V. Only the rest level, the offset alone, is too
    // high.
    const auto high_rest = Hysteresis(std::vector<double>(5, -3), Millisecond);
    high_rest->Common.Voltage_Offset = Voltage(3);
    EXPECT_EQ(outcome_of(high_rest), 33);

    const auto high_start = CV({0}, 1, Millisecond);
    high_start->Bias_Steps->Bias_Start_Level = Voltage(3);
    EXPECT_EQ(outcome_of(high_start), 33);
    // 2 V alone would be 800 V and pass; the tickle of 1 V on top of it makes 1200 V. The next
    // line does the same on the negative side, where the size counts and not the sign.
    EXPECT_EQ(outcome_of(CV({2}, 1, Millisecond)), 33);
    EXPECT_EQ(outcome_of(CV({-3}, 1, Millisecond)), 33);
    EXPECT_TRUE(sequencer->runs.empty());
}

TEST_F(Amplified_Test, ARouteThatCannotBeOpenedIsReported)
{
    Connect_Through<sim::HV_Interface>();
    // Lets the route close normally and fails the board's switching only once a run has been
    // driven, so it is the opening that breaks.
    world.fails = [this](const Event& event) {
        const bool switches = event.Text().starts_with("W D4") && !event.Text().starts_with("W D4: 06 CF");
        return switches && Driven_Runs() > 0;
    };
    EXPECT_EQ(Measure(Task_Kind::Hysteresis, Externally).common.Error_Code, 49);
    // The route really is still closed here, so the error code is all that tells the caller.
    EXPECT_TRUE(path->Route_Is_Live());
}

// At level 2 family 80 measures through its transimpedance path, which behind an amplifier that stays in the drive
// path needs 8 us per volt, not 0.8 ms: 5 V in a quarter of 21 x 750 us is 1.3 ms/V.
TEST_F(Amplified_Test, BehindAPermanentAmplifierFamily80sTransimpedancePathFollowsFasterRamps)
{
    family = 80;
    Connect_Through<sim::External_200V_Amplifier>();
    // 21 points of 750 us last 15.75 ms. A quarter of that is 3.94 ms for 5 V, or 0.79 ms for each
    // volt, just too fast for the 0.8 ms limit.
    const auto request = Hysteresis(Triangle(5, 21), 750 * Microsecond);
    request->Common.Amplifier_Mode = 2;
    request->Common.Amplification_Level = 2;
    EXPECT_EQ(Run(request), 0);
    EXPECT_EQ(request->Common.Range_Value, 800000);
}

TEST_F(Amplified_Test, AnInternallyDrivenTaskTakesBackTheExternalGainWhenTheAmplifiersCheckBreaksOff)
{
    // Before the host has read the accessory configuration, which would ask for high-voltage mode.
    Start_Afresh();
    // Built by hand because Connect_Through would read the accessory configuration.
    Plug_Model(Model_Of_Family(family), sim::Sample::Capacitor(pF));
    path = &tester->Fit<sim::Drive_Path>();
    path->Feed(*sequencer);
    auto& amplifier = path->Add<sim::External_200V_Amplifier>();
    Select();
    ASSERT_EQ(Set_External_200_V_Gain(100), 1);
    world.Fail("R 4A");
    // Empties the trace, so the write of 7F found at the end was sent by the measurement and not
    // by the set-up.
    Take(~0U);
    const Outcome outcome = Measure(Task_Kind::Hysteresis);
    EXPECT_EQ(outcome.common.Error_Code, 0);
    EXPECT_EQ(amplifier.expander.output, 0x7F);
    EXPECT_THAT(Take(Event::I2C_Write), testing::Contains("W 4A: 01 7F"));
}

TEST_F(Amplified_Test, AutoAmplificationGoesOnIntoTheBoardsAttenuators)
{
    sim::Amplifier_Board& board = Connect_Through<sim::Amplifier_Board>();
    // Reports an overflow for as long as the board attenuates by less than 2. The search starts at
    // level 8 and can only end where the board has really been switched, which is level 10.
    sequencer->before_task = [&](const sim::Task&) { sequencer->forced_status = board.Attenuation() < 2 ? 0x04 : 0; };
    const Outcome outcome = Measure(
        Task_Kind::Hysteresis,
        [](Tester_Request_Block& head) {
            head.Amplifier_Mode = 2;
            head.Amplification_Level = 8;
            head.Auto_Amplification = 1;
        },
        0.1);
    EXPECT_EQ(outcome.common.Error_Code, 0);
    EXPECT_EQ(outcome.common.Amplification_Level, 10);
    EXPECT_FALSE(path->Route_Is_Live());
}

TEST_F(Amplified_Test, ARouteThatCannotFollowTheSearchEndsIt)
{
    Connect_Through<sim::HV_Interface>();
    // Only the first driven run overflows, which makes the search ask for another level. That
    // selection then fails, so no second run may follow.
    sequencer->before_task = [this](const sim::Task&) { sequencer->forced_status = Driven_Runs() == 0 ? 0x04 : 0; };
    // The selection for the level above the one that overflowed.
    world.fails = [this](const Event& event) { return Driven_Runs() == 1 && event.Text().starts_with("W D4: 06 C0"); };
    const Outcome outcome = Measure(Task_Kind::Hysteresis, [](Tester_Request_Block& head) {
        Externally(head);
        head.Auto_Amplification = 1;
    });
    EXPECT_EQ(outcome.common.Error_Code, 49);
    EXPECT_EQ(outcome.common.Amplification_Level, 0);
    EXPECT_EQ(Driven_Runs(), 1);
    EXPECT_FALSE(path->Route_Is_Live());
}

TEST_F(Amplified_Test, TheAttenuatorsSuitThisRunsWaveformModeAndNotTheLastOnes)
{
    sim::Amplifier_Board& board = Connect_Through<sim::Amplifier_Board>();
    // Level 5 is the second attenuator of a fast run, and one of the tester's own levels in any other.
    for (const int32_t width : {100 * Microsecond, Millisecond}) {
        sequencer->before_task = [&](const sim::Task&) { EXPECT_EQ(board.Attenuation(), width < Millisecond ? 2 : 0); };
        const auto request = Pulses({0.1}, width);
        request->Common.Amplifier_Mode = 2;
        request->Common.Amplification_Level = 5;
        EXPECT_EQ(Run(request), 0);
    }
}

TEST_F(Amplified_Test, RangingABuiltInSampleNeverClosesTheUncheckedRoute)
{
    Connect_Through<sim::Amplifier_Board>(2300, sim::Amplifier_Rating{.volts = 1000});
    // Checked before every run, because ranging makes several and the route must stay open in each
    // of them.
    sequencer->before_task = [this](const sim::Task&) { EXPECT_FALSE(path->Route_Is_Live()); };
    const Outcome outcome = Measure(
        Task_Kind::Hysteresis,
        [](Tester_Request_Block& head) {
            Externally(head);
            head.Internal_Reference_3 = head.Auto_Amplification = 1;
        },
        9); // 3600 V behind the amplifier.
    // A built-in sample does not need the route, so the voltage that would otherwise be refused
    // with 33 is accepted.
    EXPECT_EQ(outcome.common.Error_Code, 0);
    EXPECT_GT(outcome.common.Attempt_Count, 1);
}

TEST_F(Amplified_Test, SyncPulseLeavesTheInternalAmplifierInItsTask)
{
    auto& amplifier = Connect_Through<sim::Controller_Amplifier>(sim::Controller_Amplifier::Task_Mode_500V);
    ASSERT_EQ(Set_Internal_Amp_Level(1), 0U);
    Pulse_is_Sync();
    EXPECT_EQ(Measure(Task_Kind::Pulse, Internally).common.Error_Code, 0);
    // The sync pulse is the exception to the other tests, where the amplifier has left its task
    // mode once Measure returns. An external route is still opened, as the second half checks.
    EXPECT_TRUE(amplifier.in_task);

    Connect_Through<sim::Amplifier_Board>();
    Pulse_is_Sync();
    EXPECT_EQ(Measure(Task_Kind::Pulse, Externally).common.Error_Code, 0);
    EXPECT_FALSE(path->Route_Is_Live());
}

// Leakage measured through the LCR meter: a reference pass with field and bias off, then the real
// pass with both on. A skip_reference of 1 leaves out the first.
class Lcr_Mode : public Task_Test {
protected:
    static Outcome Measure_Leakage(int32_t skip_reference = 0)
    {
        return Measure(Task_Kind::Leakage, [=](Tester_Request_Block& head) {
            head.Use_LCR_Meter = 1;
            head.Amplification_Level = 4;
            head.Skip_Reference_Subtraction = skip_reference;
        });
    }
};

TEST_F(Lcr_Mode, ReferencePassRunsWithoutFieldAndBias)
{
    Plug_Model(Model_Of_Family(101), sim::Sample::Resistor(10e3));
    const sim::Field_Board& field = tester->Fit<sim::Field_Board>();
    const auto& meter = tester->bus.Attach<sim::LCR_Meter>(sim::LCR_Meter::Address);
    Select();
    Set_Voltage_on_I2C_DAC(3, 2);
    Get_KVT_5521_LCR()->Vout2_Volts = 1.5;
    Get_KVT_5521_LCR()->Command = KVT_5521_Set_Vout2;
    ASSERT_EQ(KVT_5521_LCR(), 0);

    // A copy of the DAC codes with the bias on. look compares against it to tell whether the bias
    // is present at that moment.
    const auto biased = meter.dac_codes;
    Trace seen;
    const auto look = [&] {
        seen.push_back(std::to_string(std::lround(field.volts[2])) + (meter.dac_codes == biased ? " V, biased" : " V"));
    };
    sequencer->before_task = [&](const sim::Task&) { look(); };
    // Two runs are expected. The reference pass has to see 0 V and no bias, and both must be back
    // before the second.
    const Outcome outcome = Measure_Leakage();
    EXPECT_EQ(outcome.common.Error_Code, 0);
    EXPECT_THAT(seen, testing::ElementsAre("0 V", "3 V, biased"));
    // The integrator stays closed, so a point is the current itself; the charge's polarity undoes the path's sign.
    EXPECT_NEAR(-outcome.results[2].Charge * sequencer->runs.back().amperes_per_count, 2 / 10e3, 1e-7);

    seen.clear();
    EXPECT_EQ(Measure_Leakage(1).common.Error_Code, 0);
    EXPECT_THAT(seen, testing::ElementsAre("3 V, biased"));

    seen.clear();
    world.stop_window.updates_until_press = 1;
    EXPECT_EQ(Measure_Leakage().common.Error_Code, 9);
    // The stop ends the measurement in its reference pass, so the second entry comes from this
    // call and shows that field and bias were restored.
    look();
    EXPECT_THAT(seen, testing::ElementsAre("0 V", "3 V, biased"));

    // A reference pass with the bias still on would be subtracted as if it were none.
    seen.clear();
    // The bias cannot be taken off when writes to the meter fail, so not even the reference pass
    // may start.
    world.Fail("W D6");
    EXPECT_GT(Measure_Leakage().common.Error_Code, 1);
    EXPECT_THAT(seen, testing::IsEmpty());
}

TEST_F(Lcr_Mode, NeedsTheLowResistanceRanges)
{
    Connect(Model_Of_Family(48));
    EXPECT_EQ(Measure_Leakage().common.Error_Code, 71);
    EXPECT_TRUE(sequencer->runs.empty());
}

} // namespace
} // namespace qmb::test
