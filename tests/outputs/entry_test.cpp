#include <array>
#include <climits>

#include "simulator/tester/oscilloscope.h"
#include "tests/outputs/output_fixture.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// The codes as a host that has only their numbers sends them.
constexpr std::pair<uint32_t, const char*> Labelled_Codes[] = {{0x222000, "Stop Hysteresis Measurement?"},
                                                               {0x222004, "Stop Pulse Measurement?"},
                                                               {0x222008, "Stop Leakage Measurement?"},
                                                               {0x222064, "Stop Hysteresis Measurement?"},
                                                               {0x222084, "Stop C/V Measurement?"}};
constexpr uint32_t Task_Codes[] = {0x222000, 0x222004, 0x222008, 0x22200C, 0x222010, 0x222064, 0x222084};

class Entry_Test : public Output_Test {
protected:
    /// Runs a code on a block that is all 0 but for word 1.
    int32_t Send(uint32_t code, int32_t word_1 = 0)
    {
        block = {0, word_1};
        return External_Tester_IO_Control(code, block.data());
    }

    static Request_Block<Hysteresis_Request> Flat_Loop()
    {
        auto request = New_Request<Hysteresis_Request>(10);
        request->Point_Count = 10;
        request->Period_Per_Point = 10000;
        return request;
    }

    [[nodiscard]] int32_t Error_Code() const { return block[8]; }

    alignas(8) std::array<int32_t, 140> block{};
};

TEST_F(Entry_Test, Refuses_A_Null_Block_And_Unknown_Codes_Without_Touching_Anything)
{
    Connect(Model_Of_Family(101));
    EXPECT_EQ(External_Tester_IO_Control(0x222000, nullptr), -1);
    for (const uint32_t code : {0U, 0x221FFCU, 0x222002U, 0x222034U, 0x2220A8U, UINT_MAX})
        EXPECT_EQ(Send(code), -2) << code;

    EXPECT_FALSE(Execute_LRN_Hysteresis_Test(nullptr));
    EXPECT_FALSE(Execute_LRN_DC_Bias(nullptr));
    EXPECT_FALSE(Execute_LRN_Waveform(nullptr));
    EXPECT_TRUE(Read_One_Point(Bias(1).get(), nullptr));
    EXPECT_FALSE(Transfer_Vantrel_Oscilloscope_Data(nullptr));
    EXPECT_EQ(Tester_Evaluation_Booleans(nullptr), 0);
    EXPECT_THAT(world.log, IsEmpty());
}

TEST_F(Entry_Test, Every_Task_Is_Refused_Before_The_First_Selection)
{
    Plug_Model(Model_Of_Family(101));
    List();
    const Evaluation_Booleans raw{.Raw_Values_Option = 1};
    Tester_Evaluation_Booleans(&raw);
    for (const uint32_t code : Task_Codes) {
        EXPECT_EQ(Send(code), 1);
        EXPECT_EQ(Error_Code(), 2) << code;
        Cancel_LRN_Waveform_or_Bias();
    }
    EXPECT_THAT(sequencer->runs, IsEmpty());
}

TEST_F(Entry_Test, An_Active_Output_Keeps_Tasks_The_Reset_And_The_Sleep_Away_Even_When_It_Failed)
{
    Connect(Model_Of_Family(101));
    ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(11)), 6);
    world.log.clear();
    for (const uint32_t code : Task_Codes)
        EXPECT_EQ(Send(code), 0) << code;
    EXPECT_EQ(Send(0x222038), 0);
    EXPECT_EQ(Send(0x22205C, 30), 0);
    EXPECT_THAT(world.log, IsEmpty());
    EXPECT_EQ(Send(0x222014), 1);

    EXPECT_EQ(Send(0x222030), 1);
    world.log.clear();
    EXPECT_EQ(Send(0x222038), 1);
    EXPECT_EQ(Send(0x22205C, 30), 1);
    EXPECT_EQ(Send(0x22205C, -1), 1);
    EXPECT_THAT(Take(Event::USB | Event::Sleep), ElementsAre("OUT C2 0000 0000", "sleep 30", "sleep 0"));
}

TEST_F(Entry_Test, Only_A_Continuous_Waveform_Can_Be_Replaced_And_Direct_Outputs_Block_Nothing)
{
    Connect(Model_Of_Family(101));
    Execute_LRN_DC_Bias(Bias(1).get());
    const auto continuous = Waveform({2, 2});
    continuous->Continuous_Output = 1;
    ASSERT_EQ(Outcome(Tester_IOCTL_Waveform, continuous), 0);
    EXPECT_EQ(Send(0x22200C), 0);
    ASSERT_EQ(Outcome(Tester_IOCTL_Waveform, Waveform({3, 3})), 0);
    EXPECT_EQ(External_Tester_IO_Control(Tester_IOCTL_Waveform, Waveform({4, 4}).get()), 0);
    EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(3));

    Execute_LRN_Waveform(continuous.get());
    Cancel_LRN_Waveform_or_Bias();
    ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(1)), 0);
    EXPECT_EQ(Send(0x222010), 0);
}

TEST_F(Entry_Test, Labels_The_Stop_Window_And_Closes_It_Once_Unless_The_User_Has)
{
    Connect(Model_Of_Family(101));
    for (const auto& [code, label] : Labelled_Codes) {
        Send(code);
        EXPECT_THAT(Take(Event::Stop_Call), ElementsAre(std::string("set_stop_lbl ") + label));
    }

    EXPECT_EQ(Outcome(Tester_IOCTL_Hysteresis, Flat_Loop()), 0);
    EXPECT_THAT(Take(Event::Stop_Call), ElementsAre("set_stop_lbl Stop Hysteresis Measurement?", "set_stopped",
                                                    "start_stop", "update_stop", "update_stop", "stop_stop"));

    world.stop_window.updates_until_press = 1;
    EXPECT_EQ(Outcome(Tester_IOCTL_Hysteresis, Flat_Loop()), 9);
    EXPECT_EQ(Take(Event::Stop_Call).back(), "update_stop");

    EXPECT_EQ(Set_Stop(0), 0);
    const auto direct = Flat_Loop();
    EXPECT_TRUE(Execute_LRN_Hysteresis_Test(direct.get()));
    EXPECT_EQ(direct->Common.Task_Code, 130);
    EXPECT_THAT(Take(Event::Stop_Call), IsEmpty());
}

TEST_F(Entry_Test, Takes_The_Ramp_Offset_Of_The_Nearest_Level_While_The_Compensation_Is_On)
{
    // Family 100 sets no offset of its own for an output. Each level's run sees a larger one here.
    Plug_Model(Model_Of_Family(100));
    sequencer->before_task = [this, range = 0U](const sim::Task& task) mutable {
        sequencer->ramp_offset_volts += std::exchange(range, task.range_word) != task.range_word ? 0.01 : 0;
    };
    Select(0, true);
    sequencer->before_task = nullptr;
    const double last_offset = std::exchange(sequencer->ramp_offset_volts, 0);

    const auto drive_for_0_volts = [this](int32_t level) {
        Send(0x22200C, level);
        const double volts = sequencer->Drive_Volts();
        Cancel_LRN_Waveform_or_Bias();
        return volts;
    };
    EXPECT_THAT(drive_for_0_volts(INT_MIN), testing::DoubleNear(-0.01, 0.002));
    EXPECT_THAT(drive_for_0_volts(3), testing::DoubleNear(-0.04, 0.002));
    EXPECT_THAT(drive_for_0_volts(INT_MAX), testing::DoubleNear(-last_offset, 0.002));
    EXPECT_TRUE(Disable_Drive_Offset_Compensate());
    EXPECT_EQ(drive_for_0_volts(3), 0);
}

TEST_F(Entry_Test, An_Excessive_Ramp_Offset_Refuses_Every_Task_While_The_Compensation_Is_On)
{
    Plug_Model(Model_Of_Family(120));
    sequencer->ramp_offset_volts = 0.2;
    Select(0, true);
    for (const uint32_t code : Task_Codes) {
        EXPECT_EQ(Send(code), 1);
        EXPECT_EQ(Error_Code(), 73) << code;
    }
    EXPECT_THAT(world.log, IsEmpty());

    Disable_Drive_Offset_Compensate();
    EXPECT_EQ(Outcome(Tester_IOCTL_Hysteresis, Flat_Loop()), 0);
    EXPECT_TRUE(Enable_Drive_Offset_Compensate());
    EXPECT_EQ(Outcome(Tester_IOCTL_Hysteresis, Flat_Loop()), 73);
}

TEST_F(Entry_Test, Direct_Access_To_Accessories_Is_Declined_With_A_Warning)
{
    Connect(Model_Of_Family(101));
    const auto address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(block.data()));
    EXPECT_EQ(Send(0x222048), address);
    EXPECT_EQ(Send(0x222058), address);
    EXPECT_THAT(Take(Event::Message_Box | Event::USB),
                ElementsAre("warning : Orvian has attempted to write directly to Accessory.  Failed",
                            "warning : Orvian has attempted to read directly to Accessory.  Failed"));
}

TEST_F(Entry_Test, The_Options_Reach_The_Tasks)
{
    Connect(Model_Of_Family(101));
    const auto has_sync = [this] {
        Outcome(Tester_IOCTL_Hysteresis, Flat_Loop());
        return sequencer->runs.back().task.segments.back().synchronised;
    };
    EXPECT_EQ(Enable_Sync_Output(0), 0);
    EXPECT_FALSE(has_sync());
    EXPECT_EQ(Enable_Sync_Output(1), -1);
    EXPECT_TRUE(has_sync());

    world.log.clear();
    std::array<uint8_t, 18> options{};
    options[0] = 1;
    options[17] = 7;
    EXPECT_EQ(Tester_Evaluation_Booleans(reinterpret_cast<Evaluation_Booleans*>(options.data())), 7);
    EXPECT_THAT(Take(Event::USB), ElementsAre("OUT D2 0000 8000", "OUT D3 0000 8000"));
    sequencer->runs.clear();
    Outcome(Tester_IOCTL_Hysteresis, Flat_Loop());
    EXPECT_EQ(sequencer->runs.size(), 1U);
}

TEST_F(Entry_Test, The_Oscilloscope_Serves_Codes_And_Exports_Alike)
{
    Plug_Model(Model_Of_Family(120));
    const auto& oscilloscope = tester->Fit<sim::Oscilloscope>();
    Select();
    std::array<uint8_t, 4> data{};
    Oscilloscope_Transfer transfer{.Length = 3, .Data = data.data()};

    Oscilloscope_Capture capture{.Period = 10000, .Sample_Count = 100};
    EXPECT_EQ(External_Tester_IO_Control(0x222098, &capture), 1);
    EXPECT_THAT(Take(Event::USB), ElementsAre("OUT 2A 0190 0064"));
    EXPECT_FALSE(Is_Vantrel_OSC_Ready());
    world.Sleep(11ms);
    EXPECT_NE(Send(0x2220A0), 0);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(External_Tester_IO_Control(0x22209C, &transfer), 1);
    EXPECT_THAT(data, ElementsAre(1, 1, 2, 3));
    EXPECT_EQ(Send(0x2220A4), 1);
    EXPECT_FALSE(oscilloscope.capturing);

    EXPECT_TRUE(Start_Vantrel_Oscilloscope(10000, 100));
    EXPECT_TRUE(Transfer_Vantrel_Oscilloscope_Data(&transfer));
    EXPECT_EQ(transfer.Status, 0);
    EXPECT_TRUE(Stop_Vantrel_Oscilloscope());
    EXPECT_FALSE(oscilloscope.capturing);
}

} // namespace
} // namespace qmb::test
