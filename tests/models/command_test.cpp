#include <numeric>

#include "common/drive_offset.h"
#include "common/run_state.h"
#include "tester/built_in_amp_interfaces.h"
#include "tester/commands.h"
#include "tester/oscilloscope.h"
#include "tests/models/model_test.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// Far longer than any of these waits.
constexpr std::chrono::milliseconds An_Hour = std::chrono::hours(1);

class Command_Test : public Model_Test {
protected:
    /// Answers a request with the replies in turn, and with the last one from then on.
    static void Script(sim::Tester& tester, uint8_t request_number, std::vector<sim::Reply> replies)
    {
        tester.on_in[request_number] = [replies, next = size_t{0}](sim::Setup_Packet, size_t) mutable {
            return replies[std::min(next++, replies.size() - 1)];
        };
    }

    /// The link tries a request four times.
    static void Add_Failed_Polls(std::vector<sim::Reply>& replies, size_t polls)
    {
        replies.resize(replies.size() + 4 * polls);
    }

    size_t Pauses_Of_250_ms() { return std::ranges::count(Take(Event::Sleep), "sleep 250"); }

    const sim::Bytes busy{1};
    const sim::Bytes idle{0};
};

TEST_F(Command_Test, EachFamilyIsSentOnlyTheRequestsThatItHas)
{
    const std::pair<Model, std::string> cases[] = {
        {F45, "C2 D6 1A C7 D2"},     {F46, "C2 1A C7 D2"},       {F48, "C2 D6 1A C7 D2 D3"},
        {F50, "C2 1A C7 D2 D3"},     {F60, "C2 1A C7 D2 D3"},    {F70, "C2 D6 1A C7 D2"},
        {F80, "C2 D6 1A C7 D2 D3"},  {F90, "C2 D6 1A C7 D2 D3"}, {F100, "C2 D6 1A C7 D2 D3"},
        {F103, "C2 D6 1A C7 D2 D3"}, {F110, "C2 1A C7 D2"},      {F133, "D2"},
    };
    for (const auto& [model, expected] : cases) {
        Use(model);
        Reset_Tester_Device();
        EXPECT_TRUE(Send_Tester_Command_D6());
        Abort_Tester_Sequence();
        Set_Drive_To_Rest_Level();
        EXPECT_TRUE(Write_Compensation_DAC_1(7));
        EXPECT_TRUE(Write_Compensation_DAC_2(7));

        sim::Bytes requests;
        for (const Event& event : world.Events_Of(Event::USB))
            requests.push_back(event.setup.request);
        EXPECT_EQ(sim::Hex(requests), expected) << testing::PrintToString(model);
    }
}

TEST_F(Command_Test, TheRestLevelCancelsTheDriveOffset)
{
    const std::pair<Model, std::string> cases[] = {
        {F101, "OUT C7 0000 7FFD"}, {F50, "OUT C7 0000 1FFD"}, {F120, "OUT C7 0000 07FD"}, {F45, "OUT C7 0000 E0BF"}};
    for (const auto& [model, expected] : cases) {
        Use(model);
        Drive_Offset = 3;
        Set_Drive_To_Rest_Level();
        EXPECT_THAT(Take(Event::USB), ElementsAre(expected));
    }
}

TEST_F(Command_Test, CompensationGoesToThePathOfTheWaveformMode)
{
    Use(F101);
    Write_Compensation_DAC_1(-2);
    Fast_Waveform_Mode = true;
    Write_Compensation_DAC_2(0x8001);
    EXPECT_THAT(Take(Event::USB), ElementsAre("OUT D2 0000 FFFE", "OUT D3 0001 8001"));
}

TEST_F(Command_Test, AStreamTravelsInBlocksAndStartsOnlyWhenAllHaveArrived)
{
    sim::Bytes stream(9000);
    std::iota(stream.begin(), stream.end(), uint8_t{0});
    const auto block = [&](ptrdiff_t from, ptrdiff_t to) {
        return sim::Hex({stream.begin() + from, stream.begin() + to});
    };

    Use(F101);
    EXPECT_TRUE(Download_Tester_Task(stream));
    EXPECT_THAT(Take(Event::USB),
                ElementsAre("OUT 10 0000 0000: " + block(0, 4000), "OUT 10 0000 0001: " + block(4000, 8000),
                            "OUT 10 0000 0001: " + block(8000, 9000), "OUT 13 0000 0001"));
    EXPECT_TRUE(Download_Tester_Task(std::span(stream).first(4000)));
    EXPECT_EQ(Take(Event::USB).size(), 2U);

    world.Fail("OUT 10", 1);
    EXPECT_FALSE(Download_Tester_Task(stream));
    EXPECT_THAT(Take(Event::USB), testing::Each(testing::StartsWith("OUT 10")));
    world.Fail("OUT 13");
    EXPECT_FALSE(Download_Tester_Task(stream));

    Use(F133);
    EXPECT_FALSE(Download_Tester_Task(stream));
    EXPECT_EQ(Wait_Tester_Not_Busy(An_Hour), Wait_Outcome::Done);
    EXPECT_THAT(Take(Event::USB | Event::Sleep), IsEmpty());
}

TEST_F(Command_Test, TheBusyWaitPollsUntilTheTesterIsDoneAndLeavesTheWindowUp)
{
    Script(Use(F101), 0x14, {busy, sim::Bytes{2}});
    EXPECT_EQ(Wait_Tester_Not_Busy(An_Hour), Wait_Outcome::Done);
    EXPECT_THAT(Take(Event::USB | Event::Sleep | Event::Stop_Call),
                Has_Run({"start_stop", "sleep 250", "IN 14 0000 0000 [1]", "update_stop", "sleep 250",
                         "IN 14 0000 0000 [1]", "update_stop"}));
    EXPECT_TRUE(world.stop_window.shown);
}

TEST_F(Command_Test, TheUserStopsTheBusyWait)
{
    Script(Use(F101), 0x14, {busy});
    world.stop_window.updates_until_press = 5;
    EXPECT_EQ(Wait_Tester_Not_Busy(An_Hour), Wait_Outcome::Stopped);
    EXPECT_EQ(Pauses_Of_250_ms(), 5U);
}

TEST_F(Command_Test, ATesterStillBusyAfterTheLongestWaitHasHung)
{
    Script(Use(F101), 0x14, {busy});
    EXPECT_EQ(Wait_Tester_Not_Busy(1000ms), Wait_Outcome::Timed_Out);
    EXPECT_EQ(Pauses_Of_250_ms(), 5U) << "its polls take at least the longest wait";
}

TEST_F(Command_Test, OnlyThreeFailedPollsInARowEndTheBusyWait)
{
    sim::Tester& tester = Use(F101);
    std::vector<sim::Reply> replies;
    for (const sim::Bytes& answer : {busy, idle}) {
        Add_Failed_Polls(replies, 2);
        replies.emplace_back(answer);
    }
    Script(tester, 0x14, replies);
    EXPECT_EQ(Wait_Tester_Not_Busy(An_Hour), Wait_Outcome::Done);
    EXPECT_EQ(Pauses_Of_250_ms(), 6U);

    tester.plugged_in = false;
    EXPECT_EQ(Wait_Tester_Not_Busy(An_Hour), Wait_Outcome::Failed);
    EXPECT_EQ(Pauses_Of_250_ms(), 3U);
}

TEST_F(Command_Test, AParameterIsWaitedForWithoutPauseButNotForEver)
{
    sim::Tester& tester = Use(F101);
    Script(tester, 0x16, {sim::Bytes{7, 1}, sim::Bytes{1, 1}, sim::Bytes{1, 2}});
    EXPECT_TRUE(Load_Tester_Parameter_And_Wait(0x12345678));
    EXPECT_THAT(Take(Event::USB | Event::Sleep),
                ElementsAre("OUT 18 1234 5678", "IN 16 0000 0000 [2]", "IN 16 0000 0000 [2]", "IN 16 0000 0000 [2]"));

    std::vector<sim::Reply> replies;
    Add_Failed_Polls(replies, 2);
    replies.emplace_back(sim::Bytes{0, 0});
    Script(tester, 0x16, replies);
    EXPECT_TRUE(Load_Tester_Parameter_And_Wait(1));
    Script(tester, 0x16, {std::nullopt});
    EXPECT_FALSE(Load_Tester_Parameter_And_Wait(1));
    EXPECT_EQ(Take(Event::USB).size(), size_t{1 + 4 * 2 + 1 + 1 + 4 * 3});

    Script(tester, 0x16, {sim::Bytes{0, 1}});
    EXPECT_FALSE(Load_Tester_Parameter_And_Wait(1));
    EXPECT_EQ(Take(Event::USB).size(), 1001U);

    world.Fail("OUT 18");
    EXPECT_FALSE(Load_Tester_Parameter_And_Wait(1));
    EXPECT_THAT(Take(Event::USB), testing::Each(testing::StartsWith("OUT 18")));

    Use(F133);
    EXPECT_TRUE(Load_Tester_Parameter_And_Wait(1));
    EXPECT_THAT(Take(Event::USB), IsEmpty());
}

TEST_F(Command_Test, TheOscilloscopeReportsAFailedTransferAsOne)
{
    sim::Bytes buffer(5, 0x77);
    Oscilloscope_Transfer transfer{.Length = 4, .Data = buffer.data()};

    Script(Use(F120), 0x2B, {sim::Bytes{1, 10, 11, 12, 13}, sim::Reply{}});
    EXPECT_TRUE(Start_OSC_Capture(100, 16));
    EXPECT_TRUE(Transfer_OSC_Data(transfer));
    EXPECT_THAT(Take(Event::USB), ElementsAre("OUT 2A 00C8 0010", "IN 2B 0000 0000 [5]"));
    EXPECT_EQ(transfer.Status, 1);
    EXPECT_FALSE(Transfer_OSC_Data(transfer));
    EXPECT_EQ(transfer.Status, 2);
    transfer.Length = UINT32_MAX;
    EXPECT_FALSE(Transfer_OSC_Data(transfer));

    transfer.Length = 4;
    Use(F133).on_bulk_in = [](uint8_t, size_t length) { return sim::Bytes(length); };
    EXPECT_TRUE(Start_OSC_Capture(1000, 16));
    EXPECT_THAT(Take(Event::USB), IsEmpty());
    EXPECT_TRUE(Transfer_OSC_Data(transfer));
    EXPECT_THAT(Take(Event::USB), ElementsAre("OUT 40 0028 0040", "BULK IN 00 [4]", "BULK IN 00 [4]"));
    Start_OSC_Capture(1000, 16);
    world.Fail("OUT 40");
    EXPECT_FALSE(Transfer_OSC_Data(transfer));
}

TEST_F(Command_Test, StoppingTheOscilloscopeSendsEachFamilyItsOwnRequest)
{
    const std::pair<Model, std::vector<std::string>> cases[] = {
        {F120, {"OUT 2D 0000 0000"}}, {F110, {"OUT 2D 0000 0000"}}, {F133, {"OUT 41 0000 0000"}}, {F101, {}}};
    for (const auto& [model, expected] : cases) {
        Use(model);
        EXPECT_TRUE(Stop_OSC_Capture());
        EXPECT_EQ(Take(Event::USB), expected) << testing::PrintToString(model);
    }
    Use(F120);
    world.Fail("OUT 2D");
    EXPECT_TRUE(Stop_OSC_Capture());
}

TEST_F(Command_Test, AFamilyWithoutAnOscilloscopeIsSentNothingForOne)
{
    sim::Bytes buffer(5);
    Oscilloscope_Transfer transfer{.Length = 4, .Data = buffer.data()};
    Use(F101);
    EXPECT_TRUE(Is_OSC_Ready());
    EXPECT_FALSE(Start_OSC_Capture(100, 16));
    EXPECT_FALSE(Transfer_OSC_Data(transfer));
    EXPECT_THAT(Take(Event::USB), IsEmpty());
}

TEST_F(Command_Test, Family70KnowsItsAmplifierOnlyWhileTheHeadAnswers)
{
    sim::Tester& tester = Use(F70);
    const auto head = [&](uint8_t flags) { Script(tester, 0xC1, {sim::Bytes{0, 0, 0, 0, flags}}); };
    head(0x00);
    EXPECT_EQ(Family_70_Board_ID_Byte(0), 255);
    EXPECT_EQ(Family_70_Amp_Interface_Flag(), 0);
    EXPECT_EQ(Effective_Drive_Full_Scale(20000), 20000);
    head(0x01);
    EXPECT_EQ(Family_70_Board_ID_Byte(20), 4000 % 256);
    EXPECT_EQ(Family_70_Board_ID_Byte(21), 4000 / 256);
    EXPECT_EQ(Family_70_Board_ID_Byte(24), 255);
    EXPECT_EQ(Family_70_Amp_Interface_Flag(), 1);
    EXPECT_EQ(Effective_Drive_Full_Scale(20000), 19580);
    head(0x09);
    EXPECT_EQ(Family_70_Amp_Interface_Flag(), 0);

    Take(Event::USB);
    Script(tester, 0x28, {sim::Bytes{0xC0}});
    EXPECT_EQ(Family_70_Read_Amp_Interface_Register(0x01), 0x03);
    EXPECT_THAT(Take(Event::USB), ElementsAre("IN 28 0080 0001 [1]"));
}

TEST_F(Command_Test, AHeadThatKeepsAskingForItsConfigurationIsSentItOnce)
{
    Script(Use(F70), 0xC1, {sim::Bytes{0, 0, 0xFB, 0, 0x81}});
    Effective_Drive_Full_Scale(1);
    Effective_Drive_Full_Scale(1);
    EXPECT_THAT(Take(Event::USB), ElementsAre("IN C1 0000 0000 [5]", "OUT C3 0000 0005", "OUT C3 0000 0003",
                                              "IN C1 0000 0000 [5]", "IN C1 0000 0000 [5]"));
}

} // namespace
} // namespace qmb::test
