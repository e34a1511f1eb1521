#include <algorithm>
#include <climits>
#include <functional>

#include "simulator/amplifiers/internal_amplifiers.h"
#include "tests/outputs/output_fixture.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST_F(Output_Test, Every_Model_Holds_A_Bias_Until_It_Is_Cancelled)
{
    for (const Model& model : Measuring_Models) {
        SCOPED_TRACE(model);
        Connect(model);
        EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(-3.3)), 0);
        world.Sleep(1h);
        EXPECT_TRUE(sequencer->Running());
        EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(-3.3));

        EXPECT_EQ(Outcome(Tester_IOCTL_Cancel, Bias(0)), 0);
        Expect_At_Rest();
    }
}

TEST_F(Output_Test, Every_Model_Repeats_A_Waveform_Until_It_Is_Cancelled)
{
    const std::vector<double> cycle{1, 4, -2};
    for (const Model& model : Measuring_Models) {
        SCOPED_TRACE(model);
        Connect(model);
        const auto request = Waveform(cycle);
        EXPECT_EQ(Outcome(Tester_IOCTL_Waveform, request), 0);
        EXPECT_EQ(request->Common.Task_Code, 148);
        world.Sleep(5ms);
        for (size_t k = 0; k < 20; ++k, world.Sleep(10ms))
            EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(cycle[k % cycle.size()])) << k;

        EXPECT_EQ(Cancel_LRN_Waveform_or_Bias(), 1);
        Expect_At_Rest();
    }
}

TEST_F(Output_Test, A_Waveform_Table_Holds_The_Whole_Cycles_That_Fit_100_ms_And_The_Memory)
{
    const struct {
        int32_t period;
        size_t words;
    } cases[] = {{1'000'000, 9}, {20'000'000, 3}, {100, 31998}};
    Connect(Model_Of_Family(101));
    for (const auto& [period, words] : cases) {
        const auto request = Waveform({1, 2, 3});
        request->Waveform_Point_Period = period;
        ASSERT_TRUE(Execute_LRN_Waveform(request.get()));
        ASSERT_EQ(request->Common.Error_Code, 0);
        EXPECT_EQ(sequencer->runs.back().drive_volts.at(0).size(), words);
    }
}

TEST_F(Output_Test, The_Repeating_Mode_Sends_The_First_Point_Last_And_The_Offset_Is_Added)
{
    Connect(Model_Of_Family(100));
    const auto request = Waveform({1, 2, 3});
    request->Waveform_Mode_Switch = 0;
    request->Waveform_Point_Period = 1'500'000;
    request->Common.Voltage_Offset = Voltage(0.5);
    ASSERT_EQ(Outcome(Tester_IOCTL_Waveform, request), 0);

    const sim::Run& run = sequencer->runs.back();
    EXPECT_EQ(run.task.header_mode, What_Is_Tester_USD()->Repeating_Header_Mode);
    EXPECT_THAT(run.drive_volts.at(0),
                ElementsAre(Drive_Of(2.5), Drive_Of(3.5), Drive_Of(1.5), Drive_Of(2.5), Drive_Of(3.5), Drive_Of(1.5)));
}

TEST_F(Output_Test, A_Refused_Waveform_Leaves_The_Running_Output_Alone)
{
    const struct {
        int32_t error;
        std::function<void(Waveform_Request&)> spoil;
    } cases[] = {
        {44, [](auto& request) { request.Waveform_Points_Per_Cycle = 0; }},
        {44, [](auto& request) { request.Waveform_Points_Per_Cycle = INT_MIN; }},
        {44, [](auto& request) { request.Waveform_Points_Per_Cycle = 32001; }},
        {64, [](auto& request) { request.Waveform_Point_Period = 0; }},
        {64, [](auto& request) { request.Waveform_Point_Period = -INT_MAX; }},
        {39, [](auto& request) { request.Waveform_Point_Period = INT_MAX; }},
        {6, [](auto& request) { request.Waveform_Voltages[0] = INT_MAX; }},
        {6, [](auto& request) { request.Common.Voltage_Offset = 32767; }},
        {29, [](auto& request) { request.Common.Amplifier_Mode = 1; }},
        {31, [](auto& request) { request.Common.Amplifier_Mode = -1; }},
    };
    Plug_Model(Model_Of_Family(101));
    sim::Remove_Internal_Amplifier(*tester);
    Select();
    Execute_LRN_DC_Bias(Bias(2).get());
    for (const auto& [error, spoil] : cases) {
        const auto request = Waveform({1, -1});
        spoil(*request.get());
        EXPECT_TRUE(Execute_LRN_Waveform(request.get()));
        EXPECT_EQ(request->Common.Error_Code, error);
        EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(2)) << error;
    }
}

TEST_F(Output_Test, Family_80_Has_No_Amplified_Waveform_Without_A_Permanent_Amplifier)
{
    Connect(Model_Of_Family(80));
    const auto request = Waveform({1, -1});
    request->Common.Amplifier_Mode = 2;
    EXPECT_EQ(Outcome(Tester_IOCTL_Waveform, request), 46);
    EXPECT_THAT(sequencer->runs, IsEmpty());
}

// The refusal belongs to family 80's hardware, so it goes by the record of the tester that the small testers' start-up
// turned to, not by the family selected before. The amplifier's preparation, which goes by that family, then finds no
// board that it can route.
TEST_F(Output_Test, The_Refusal_Of_An_Amplified_Waveform_Goes_By_The_Tester_That_Is_Driven)
{
    const sim::Tester& turned_to = Select_Then_Turn_To(0xFE65, 7, 0xFE01, 1); // 80, then 120

    const auto request = Waveform({1, -1});
    request->Common.Amplifier_Mode = 2;
    EXPECT_EQ(Outcome(Tester_IOCTL_Waveform, request), 31);
    for (const Event& event : world.log) {
        if ((event.kind & Event::USB) != 0) {
            EXPECT_EQ(event.device, &turned_to) << event.Text();
        }
    }
}

TEST_F(Output_Test, Continuing_A_Waveform_Sends_One_Request_Whatever_The_Points)
{
    Connect(Model_Of_Family(101));
    const auto request = Waveform({});
    request->Common.Waveform_Continue = 1;
    request->Waveform_Point_Period = 0;
    Execute_LRN_Waveform(request.get());
    EXPECT_EQ(request->Common.Error_Code, 0);
    EXPECT_EQ(request->Waveform_Point_Period, 1);
    EXPECT_THAT(Take(Event::USB), ElementsAre("OUT D6 0000 0000"));

    world.Fail("OUT D6");
    Execute_LRN_Waveform(request.get());
    EXPECT_EQ(request->Common.Error_Code, 7);
}

TEST_F(Output_Test, A_Bias_Reaches_The_Last_Code_Unless_The_Ramp_Offset_Needs_It)
{
    const struct {
        double ramp_offset;
        int32_t level;
        int32_t error;
    } cases[] = {{0, 32767, 0}, {0, 32768, 6}, {0, -32768, 6}, {-0.05, 32767, 74}};
    for (const auto& [ramp_offset, level, error] : cases) {
        Start_Afresh();
        Plug_Model(Model_Of_Family(100));
        sequencer->ramp_offset_volts = ramp_offset;
        Select(0, ramp_offset != 0);
        const auto request = Bias(0);
        request->DC_Level = level;
        EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, request), error) << level;
        EXPECT_EQ(sequencer->Running(), error == 0);
    }
}

TEST_F(Output_Test, The_Ramp_Offset_Is_Left_Out_Of_Some_Families_Waveforms_And_Is_Back_After_The_Cancel)
{
    for (const auto& [family, uncorrected] : {std::pair{100, 0.0}, {120, 0.0}, {101, 0.05}, {80, 0.05}}) {
        SCOPED_TRACE(family);
        Start_Afresh();
        Plug_Model(Model_Of_Family(family));
        sequencer->ramp_offset_volts = 0.05;
        Select(0, true);

        ASSERT_EQ(Outcome(Tester_IOCTL_Waveform, Waveform({2, 2})), 0);
        EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(2 + uncorrected));
        Cancel_LRN_Waveform_or_Bias();
        Expect_At_Rest();
        ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(2)), 0);
        EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(2));
    }
}

TEST_F(Output_Test, A_Failed_Transfer_Is_Reported_And_Ends_What_Was_Running)
{
    for (const char* transfer : {"OUT D9", "OUT 10", "OUT 13"}) {
        for (const bool waveform : {false, true}) {
            SCOPED_TRACE(transfer);
            Connect(Model_Of_Family(101));
            Execute_LRN_DC_Bias(Bias(2).get());
            world.Fail(transfer);
            EXPECT_EQ(waveform ? Outcome(Tester_IOCTL_Waveform, Waveform({1, 3}))
                               : Outcome(Tester_IOCTL_DC_Bias, Bias(1)),
                      7);
            Expect_At_Rest();
        }
    }
}

TEST_F(Output_Test, A_Cancel_Whose_Abort_Fails_Resets_The_Tester)
{
    for (const bool waveform : {false, true}) {
        Connect(Model_Of_Family(101));
        EXPECT_EQ(waveform ? Outcome(Tester_IOCTL_Waveform, Waveform({1, 3})) : Outcome(Tester_IOCTL_DC_Bias, Bias(2)),
                  0);
        world.Fail("OUT 1A");
        EXPECT_EQ(Outcome(Tester_IOCTL_Cancel, Bias(0)), 0);
        world.fails = nullptr;
        Expect_At_Rest();
        EXPECT_THAT(Take(Event::Vendor_Out), testing::Contains("OUT C2 0000 0000"));
    }
}

TEST_F(Output_Test, No_Output_Survives_Unload_However_It_Was_Started)
{
    Result_Record point{};
    const std::function<void()> starts[] = {
        [] { Outcome(Tester_IOCTL_DC_Bias, Bias(2)); }, [] { Execute_LRN_DC_Bias(Bias(2).get()); },
        [] {
            Execute_LRN_Waveform(Waveform({2, 3}).get());
        },
        [&] { Read_One_Point(Bias(2).get(), &point); }, [] { Run_DCBias(2, 0, 0); }};
    for (const auto& start : starts) {
        Connect(Model_Of_Family(101), sim::Sample::Resistor(1e6));
        start();
        ASSERT_TRUE(sequencer->Running());
        Unload();
        Expect_At_Rest();
    }
}

TEST_F(Output_Test, Unload_Without_An_Output_Does_Not_Touch_The_Drive)
{
    Connect(Model_Of_Family(101));
    Execute_LRN_DC_Bias(Bias(2).get());
    Take(Event::USB);
    Cancel_LRN_Waveform_or_Bias();
    EXPECT_THAT(Take(Event::USB | Event::Sleep), Has_Run({"OUT 1A 0000 0000", "OUT C7 0000 8000", "sleep 40"}));
    Unload();
    EXPECT_THAT(Take(Event::USB), testing::Not(testing::Contains("OUT 1A 0000 0000")));
}

} // namespace
} // namespace qmb::test
