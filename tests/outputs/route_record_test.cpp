// The routes that a selection and the unload open: every one that the library closed, and every one found closed.
#include "tests/outputs/amplified_fixture.h"

namespace qmb::test {
namespace {

using sim::Amplifier_Board;
using sim::Amplifier_Rating;
using sim::Board_Link;
using sim::Controller_Amplifier;
using testing::Contains;
using testing::Not;

class Route_Record_Test : public Amplified_Output_Test {
protected:
    /// The route control's code, on a channel.
    static int32_t Close_Route_3(int32_t channel)
    {
        const auto request = Bias(0);
        request->Common.HV_Channel = channel;
        EXPECT_EQ(External_Tester_IO_Control(Tester_IOCTL_Amplifier_Route_Control, request.get()), 1);
        return request->Common.Error_Code;
    }

    static void Reselect() { Assign_Tester_Index(0, 0); }
};

TEST_F(Route_Record_Test, A_Second_Selection_Opens_Route_3_Of_Channel_2)
{
    const auto& board = path->Add<Amplifier_Board>(2300, Amplifier_Rating{}, Board_Link::Port);
    Select();
    ASSERT_EQ(Close_Route_3(2), 0);
    ASSERT_EQ(board.Live_Route(), 3);
    Reselect();
    EXPECT_EQ(board.Live_Route(), 0);

    // A route that the selection cannot open is opened by the unload.
    ASSERT_EQ(Close_Route_3(2), 0);
    world.Fail("OUT 25");
    Reselect();
    EXPECT_EQ(board.Live_Route(), 3);
    world.fails = nullptr;
    Unload();
    EXPECT_EQ(board.Live_Route(), 0);
}

TEST_F(Route_Record_Test, Selecting_Another_Tester_Opens_The_Route_Left_Closed_On_The_First)
{
    const auto& board = path->Add<Amplifier_Board>(2300);
    Plug_Tester(0xFE6C, 7);
    Select(0);
    ASSERT_EQ(Close_Route_3(1), 0);
    Assign_Tester_Index(1, 0);
    EXPECT_EQ(board.Live_Route(), 0);

    Assign_Tester_Index(0, 0);
    ASSERT_EQ(Close_Route_3(1), 0);
    world.Fail("W 48: 02");
    Assign_Tester_Index(1, 0);
    world.fails = nullptr;
    ASSERT_EQ(board.Live_Route(), 3);
    Unload();
    EXPECT_EQ(board.Live_Route(), 0);
}

// A new listing numbers the testers afresh, and a route stays with the tester that it was closed on.
TEST_F(Route_Record_Test, A_Route_Is_Opened_On_Its_Own_Tester_When_The_Listing_Has_Moved_It)
{
    sim::Tester& second = Plug_Tester();
    const auto& board = second.Fit<sim::Drive_Path>().Add<Amplifier_Board>(2300);
    Select(1);
    ASSERT_EQ(Close_Route_3(1), 0);
    ASSERT_EQ(board.Live_Route(), 3);

    // The first tester leaves and a third comes: the second is listed first, the third where it was.
    tester->plugged_in = false;
    const auto& third = Plug_Tester().Fit<sim::Drive_Path>().Add<Amplifier_Board>(2300);
    List();
    Assign_Tester_Index(1, 0);
    EXPECT_EQ(board.Live_Route(), 0);
    EXPECT_EQ(third.Live_Route(), 0);

    // One whose tester has left waits for it, and its place goes to the next.
    Assign_Tester_Index(0, 0);
    ASSERT_EQ(Close_Route_3(1), 0);
    second.plugged_in = false;
    List();
    Assign_Tester_Index(0, 0);
    second.plugged_in = true;
    List();
    Unload();
    EXPECT_EQ(board.Live_Route(), 0);
}

// Opening a route on another tester reads that tester's interface, which must not then stand for the selected one's.
TEST_F(Route_Record_Test, Opening_The_Interface_Route_Of_Another_Tester_Leaves_The_Selected_Ones_Board_Its_Own)
{
    const auto& interface = path->Add<sim::HV_Interface>();
    sim::Tester& second = Plug_Tester();
    auto& second_path = second.Fit<sim::Drive_Path>();
    second_path.Feed(second.Fit<sim::Sequencer>(sim::Sample::Resistor(1e8)));
    const auto& board = second_path.Add<Amplifier_Board>(2300);
    Select(0);
    ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Routed_Bias(1)), 0);
    world.Fail("W D4");
    Cancel_LRN_Waveform_or_Bias();
    world.fails = nullptr;
    ASSERT_EQ(interface.Live_Route(), 1);

    Assign_Tester_Index(1, 0);
    EXPECT_EQ(interface.Live_Route(), 0);
    EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Routed_Bias(1)), 0);
    EXPECT_EQ(board.Live_Route(), 1);
    Cancel_LRN_Waveform_or_Bias();
    EXPECT_EQ(board.Live_Route(), 0);
}

TEST_F(Route_Record_Test, A_Release_That_Failed_Is_Tried_Again_Until_It_Opens_The_Route)
{
    for (const int32_t type : {2500, 2300}) {
        SCOPED_TRACE(type);
        Plug(101);
        const auto& board = path->Add<Amplifier_Board>(type);
        Select();
        ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Routed_Bias(1)), 0);
        ASSERT_EQ(board.Live_Route(), 1);
        world.Fail("W 48: 02");
        Cancel_LRN_Waveform_or_Bias();
        ASSERT_EQ(board.Live_Route(), 1);

        Reselect(); // Still failing.
        EXPECT_EQ(board.Live_Route(), 1);
        world.fails = nullptr;
        Reselect();
        EXPECT_EQ(board.Live_Route(), 0);

        // And when it is the unload that finds it.
        ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Routed_Bias(1)), 0);
        world.Fail("W 48: 02");
        Cancel_LRN_Waveform_or_Bias();
        Reselect();
        world.fails = nullptr;
        Unload();
        EXPECT_EQ(board.Live_Route(), 0);
    }
}

TEST_F(Route_Record_Test, The_First_Selection_Opens_A_Route_That_Was_Closed_Before_The_Load)
{
    const struct {
        int32_t type;
        uint8_t closed;
        Board_Link link = Board_Link::Bus;
    } rows[] = {
        {2100, 0xA0}, {2300, 0x05}, {2500, 0x01}, {2700, 0x0F}, {2300, 0x0F, Board_Link::Port},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.type << " on " << static_cast<int>(row.link));
        Plug(101);
        auto& board = path->Add<Amplifier_Board>(row.type, Amplifier_Rating{}, row.link);
        // As a host that crashed leaves it: the expander still drives its relays.
        board.output = row.closed;
        board.output_pins_as_inputs = 0;
        ASSERT_NE(board.Live_Route(), 0);
        Select();
        EXPECT_EQ(board.Live_Route(), 0);
    }

    // One that the selection cannot open is opened by the unload.
    Plug(101);
    auto& board = path->Add<Amplifier_Board>(2300);
    board.output = 0x05;
    board.output_pins_as_inputs = 0;
    List();
    world.Fail("W 48: 02");
    Reselect();
    ASSERT_EQ(board.Live_Route(), 1);
    world.fails = nullptr;
    Unload();
    EXPECT_EQ(board.Live_Route(), 0);
}

TEST_F(Route_Record_Test, A_Board_Whose_Route_Is_Open_Is_Asked_Over_Its_Own_Link_And_Not_Switched)
{
    path->Add<Amplifier_Board>(2500);
    path->Add<Amplifier_Board>(2300, Amplifier_Rating{}, Board_Link::Port);
    List();
    Take(Event::USB | Event::I2C);
    Assign_Tester_Index(0, 0);
    const Trace trace = Take(Event::USB | Event::I2C);
    EXPECT_THAT(trace, Not(Contains(testing::StartsWith("W 48: 02"))));
    EXPECT_THAT(trace, Not(Contains(testing::EndsWith(" 1515")))); // The port's route output
    EXPECT_THAT(trace, Contains("W 48: 01"));
    EXPECT_THAT(trace, Contains("IN 26 0000 1400 [1]"));
}

// With the internal amplifier in the drive, a closed route puts that amplifier's output into the board's, so the
// DC preparation opens it just as the AC one does.
TEST_F(Route_Record_Test, A_Bias_Through_The_Internal_Amplifier_Opens_The_Route_That_The_Route_Control_Closed)
{
    const auto& board = path->Add<Amplifier_Board>(2300);
    path->Add<Controller_Amplifier>(Controller_Amplifier::Sequenced_500V);
    Select();
    ASSERT_EQ(Set_Internal_Amp_Level(2), 0U);
    ASSERT_EQ(Close_Route_3(1), 0);
    ASSERT_EQ(board.Live_Route(), 3);
    EXPECT_EQ(path->Gain(), -20 * 400); // The two in series.

    const auto request = Bias(1);
    request->Common.Amplifier_Mode = 1;
    EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, request), 0);
    EXPECT_EQ(board.Live_Route(), 0);
    EXPECT_NEAR(sequencer->Sample_Volts(), -20, 0.1);
    Cancel_LRN_Waveform_or_Bias();
}

} // namespace
} // namespace qmb::test
