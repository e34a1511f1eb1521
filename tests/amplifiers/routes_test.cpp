/*
 * Checks how an external high-voltage route is rated, closed, watched for faults and opened again,
 * by running the library against simulated boards and a high-voltage interface. A test fits
 * hardware to `path`, calls Select so that the library finds it, then calls Prepare, Fault and
 * Release_Amplifiers on one shared `request`. Results are judged from the returned error number,
 * from what the simulated hardware ended up with, and from the logged bus traffic. Fitting comes
 * before Select, except where a test swaps hardware behind the library's back.
 */
#include "accessories/amplifiers/board_class.h"
#include "accessories/amplifiers/task_preparation.h"
#include "common/amplifier_state.h"
#include "common/host_options.h"
#include "simulator/tester/test_head.h"
#include "tests/amplifiers/amplifier_test.h"

namespace qmb::test {
namespace {

// The request is a member because the library calls both read and change it: a level clamped in
// one step is still there in the next. Tests that need a clean one assign it anew.
class Routes : public Amplifier_Test {
protected:
    static int32_t Code_Of(double drive_volts)
    {
        // The result is a signed code, where full scale is 2^(bits-1), and the cast drops the
        // fraction. With a full scale of 10000 mV and 16 bits, 1 V would give 3276.8 and so 3276.
        const Tester_Converter& drive = What_Is_Tester_USD()->Drive;
        return static_cast<int32_t>(drive_volts * 1000 / drive.Full_Scale_mV * (1 << (drive.DAC_Bits - 1)));
    }

    // Read from the record at each call, since starting with another product can change it.
    static int32_t Highest_Level() { return What_Is_Tester_USD()->Max_Amplification_Level; }

    /// The error with which the request is refused, or 0.
    int32_t Prepare(double drive_volts = 1, bool dc = false)
    {
        return (dc ? Prepare_Amplifier_For_DC_Task : Prepare_Amplifier_For_Task)(request, Code_Of(drive_volts));
    }

    int32_t Fault() { return Check_Amplifier_Fault_During_Task(request); }

    /// The waits, and the writes that start with `prefix`, without it.
    Trace Take_Writes(const std::string& prefix)
    {
        // Waits stay in the list whichever device they were for, so the order of writes and waits
        // can be compared. Writes to other addresses are dropped. Taking also empties the log, so
        // each call covers what happened since the last one.
        Trace writes;
        for (const std::string& line : Take(Writes_And_Waits)) {
            if (line.starts_with(prefix))
                writes.push_back(line.substr(prefix.size()));
            else if (line.starts_with("sleep"))
                writes.push_back(line);
        }
        return writes;
    }

    Trace Take_Route_Bytes() { return Take_Writes("W 48: 02 "); }

    Trace Take_HVI_Commands()
    {
        Trace commands = Take_Writes("W D4: 06 ");
        // These two entries are removed wherever they occur, so the expected lists below say
        // nothing about them.
        std::erase_if(commands, [](const std::string& line) { return line == "sleep 20" || line == "CF 10 00 00"; });
        return commands;
    }

    Tester_Request_Block request{.Amplifier_Mode = 2, .HV_Channel = 1, .HV_Route = 1};
};

TEST_F(Routes, A_Route_Is_Closed_And_Opened_With_These_Bytes_And_Waits)
{
    path->Add<Amplifier_Board>(2300);
    Select();
    EXPECT_EQ(Prepare(), 0);
    // The idle byte 88 comes first, then 08, and the route's own bits follow in a separate write
    // as 05. Opening runs the other way: 85, then 88.
    EXPECT_THAT(Take_Route_Bytes(), ElementsAre("88", "sleep 100", "sleep 100", "88", "sleep 100", "sleep 50", "08",
                                                "sleep 100", "sleep 50", "05", "sleep 100"));
    EXPECT_EQ(path->Gain(), 400);

    Release_Amplifiers(request);
    EXPECT_THAT(Take_Route_Bytes(), ElementsAre("sleep 100", "85", "sleep 100", "sleep 100", "88", "sleep 100"));
    Release_Amplifiers(request);
    // A second release has nothing to open, so it neither writes nor waits.
    EXPECT_THAT(Take_Route_Bytes(), IsEmpty());

    EXPECT_EQ(Prepare(1, true), 0);
    // After a release the board is already idle, so this time no 88 is sent before 08.
    EXPECT_THAT(Take_Route_Bytes(), ElementsAre("08", "sleep 100", "09", "sleep 100"));
}

TEST_F(Routes, Each_Board_Has_Its_Own_Patterns_On_Each_Link)
{
    using enum sim::Board_Link;
    // `ac_by_level` holds the output byte at the highest level of the tester and at one and two
    // levels above it. For type 2300 on route 2 these are 06, 26 and 36. Route 3 has the same byte
    // three times, as the level does not alter it.
    const struct {
        int32_t type, route;
        sim::Bytes ac_by_level;
        uint8_t dc, idle;
        sim::Board_Link link = Bus;
        int32_t channel = 1;
        uint16_t product = 0xFE6C, version = 7;
    } rows[] = {
        {2100, 1, {0xA0, 0xA4, 0xAC}, 0x90, 0x11},
        {2200, 2, {0x60, 0x64, 0x6C}, 0x50, 0x11},
        {2200, 3, {0xF0, 0xF0, 0xF0}, 0xF0, 0x11},
        {2300, 2, {0x06, 0x26, 0x36}, 0x0A, 0x88},
        {2400, 1, {0x05, 0x25, 0x35}, 0x09, 0x88},
        {2500, 1, {0x01, 0x21, 0x31}, 0x01, 0x80},
        {2700, 3, {0x0F, 0x0F, 0x0F}, 0x0F, 0x88},
        {2750, 1, {0x05, 0x25, 0x35}, 0x09, 0x88},
        {2200, 1, {0xA0, 0xA4, 0xAC}, 0x90, 0x11, Port, 2},
        {2200, 2, {0x60, 0x64, 0x6C}, 0x50, 0x11, Mirrored_Port, 1, 0xFE6A, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.type << " route " << row.route);
        Start_With(row.product, row.version);
        auto& board = path->Add<Amplifier_Board>(row.type, sim::Amplifier_Rating{}, row.link);
        Select();
        request = {.Amplifier_Mode = 2, .HV_Channel = row.channel, .HV_Route = row.route};

        EXPECT_EQ(Prepare(), 0);
        EXPECT_EQ(board.Live_Route(), row.route);
        // The first byte comes from Prepare with the level left out of the request. The other two
        // come from Clamp_Amplifier_Voltage, which must change the board's output while the route
        // stays closed.
        sim::Bytes outputs{board.output};
        for (const int32_t above : {1, 2}) {
            request.Amplification_Level = Highest_Level() + above;
            EXPECT_EQ(Clamp_Amplifier_Voltage(request), 0);
            outputs.push_back(board.output);
        }
        EXPECT_EQ(outputs, row.ac_by_level);
        // The AC route is still closed here, so this also covers going straight from AC to DC
        // without a release.
        EXPECT_EQ(Prepare(1, true), 0);
        EXPECT_EQ(board.output, row.dc);

        EXPECT_EQ(Fault(), 0);
        board.fault = true;
        EXPECT_EQ(Fault(), row.channel == 1 ? 32 : 0); // Channel 2 has no flag.
        Release_Amplifiers(request);
        EXPECT_EQ(board.output, row.idle);
    }
}

TEST_F(Routes, The_Interface_Is_Switched_By_Its_Commands_And_Names_Its_Faults)
{
    auto& hvi = path->Add<HV_Interface>();
    Select();
    request.Amplification_Level = Highest_Level() + 1;
    EXPECT_EQ(Prepare(), 0);
    // C3 is switched on last, after the wait, and in the release below it is switched off first.
    EXPECT_THAT(Take_HVI_Commands(), ElementsAre("C0 01 00 00", "C2 00 00 00", "C4 00 00 00", "C1 01 00 00",
                                                 "C6 00 00 00", "C5 01 00 00", "sleep 50", "C3 01 00 00"));
    // The highest flag that is set decides the error: F0 gives 130 although the bits of 131 to 133
    // are set too, and 30 gives 132, not 133. The low four bits are no fault, so 0F gives 0.
    for (const auto& [flags, error] : {std::pair{0xF0, 130}, {0x40, 131}, {0x30, 132}, {0x10, 133}, {0x0F, 0}}) {
        hvi.flags = flags;
        EXPECT_EQ(Fault(), error);
    }
    hvi.flags = 0x40;
    EXPECT_EQ(Clamp_Amplifier_Voltage(request), 131);
    // A fault found while clamping also takes the level down to 0, from one above the highest.
    EXPECT_EQ(request.Amplification_Level, 0);

    Take(Everything);
    Release_Amplifiers(request);
    EXPECT_THAT(Take_HVI_Commands(), ElementsAre("sleep 100", "C3 00 00 00", "C5 00 00 00", "sleep 100", "C4 01 00 00",
                                                 "C6 01 00 00", "C1 00 00 00"));
    // The flag 40 is still set, and a fault present before closing is reported as 38, not as 131.
    EXPECT_EQ(Prepare(), 38);

    hvi.flags = 0;
    EXPECT_EQ(Prepare(1, true), 0);
    // The log still holds the refused Prepare above, so this list also shows that the refusal sent
    // none of these switching commands.
    EXPECT_THAT(Take_HVI_Commands(),
                ElementsAre("C0 00 00 00", "C1 00 00 00", "C6 01 00 00", "C4 00 00 00", "sleep 50", "C3 01 00 00"));
    EXPECT_EQ(Prepare(10.5), 33);

    tester->bus.devices.erase(0xD4);
    EXPECT_EQ(Prepare(), 31) << "nothing is left in its place";
}

// An interface that no longer answers is forgotten by the class read, and the board in its place is judged by its own
// type, expander and ratings, without a refresh.
TEST_F(Routes, A_Board_Fitted_In_Place_Of_An_Interface_Is_Judged_By_Itself)
{
    const struct {
        const char* what;
        bool fitted, configured;
        int32_t error;
    } rows[] = {
        {"a configured 2300", true, true, 0},
        {"an unconfigured 2300", true, false, 38},
        {"nothing", false, false, 31},
    };
    for (const auto& [what, fitted, configured, error] : rows) {
        SCOPED_TRACE(what);
        Start_With();
        path->Add<HV_Interface>();
        Select();
        // Select has already recorded the interface. There is no second Select, so Prepare itself
        // has to notice the change.
        tester->bus.devices.erase(0xD4);
        if (fitted) {
            auto& board = path->Add<Amplifier_Board>(2300);
            if (configured)
                board.output_pins_as_inputs = 0;
        }
        EXPECT_EQ(Prepare(), error);
        EXPECT_EQ(path->Route_Is_Live(), error == 0);
    }
}

TEST_F(Routes, A_Voltage_Over_A_Rating_Is_Refused_Before_Anything_Is_Switched)
{
    // Ratings are volts and gain in thousandths, and a negative gain counts by its size. At gain
    // 400, 4.99 V makes 1996 V and passes a 2000 V rating, while 5.01 V makes 2004 V and gives 33.
    // A low gain keeps its fraction: 4.1 V at 4.91 makes 20.13 V, over 20 V. Error 50 does not
    // depend on the rating alone, as 4010 V is refused on a board rated for 10000 V. A zero gain
    // or rating is refused even at 0 V, and a route or type that does not exist gives 31.
    const struct {
        sim::Amplifier_Rating rating;
        double drive_volts;
        int32_t error, type = 2300, route = 1;
    } rows[] = {
        {{2000, 400000}, 4.99, 0},
        {{2000, 400000}, 5.01, 33},
        {{2000, -400000}, 5.01, 33},
        {{2000, 400999}, 4.999, 0}, // The fraction of a high gain is dropped.
        {{10000, 1000000}, 4.01, 50, 2400},
        {{20000, 2000000000}, 9, 50},
        {{20, -4910}, 4.05, 0},
        {{20, -4910}, 4.1, 33},
        {{2000, 0}, 1, 33},
        {{-1, -1}, 1, 33},
        {{0, 400000}, 0, 33},
        {{2000, 400000}, 5.01, 33, 2300, 3},
        {{}, 1, 31, 2300, 0},
        {{}, 1, 31, 2300, 4},
        {{}, 1, 31, 2100, 2},
        {{}, 1, 31, 1200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        Start_With();
        path->Add<Amplifier_Board>(row.type, row.rating);
        Select();
        request.HV_Route = row.route;
        EXPECT_EQ(Prepare(row.drive_volts), row.error);
        EXPECT_EQ(path->Route_Is_Live(), row.error == 0);
    }
}

TEST_F(Routes, No_External_Route_Is_Closed_While_The_Internal_Amplifier_Keeps_Its_Range)
{
    path->Add<Amplifier_Board>(2300);
    path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
    Select();
    ASSERT_EQ(Set_Internal_Amp_Level(3), 0U);
    // The failure happens once. The first Prepare must stop with the route open, and the second
    // then gets through and leaves the internal amplifier at range 0.
    Fail_Once("W 4E: 03 C7");
    EXPECT_EQ(Prepare(), 95);
    EXPECT_FALSE(path->Route_Is_Live());
    EXPECT_EQ(Prepare(), 0);
    EXPECT_TRUE(path->Route_Is_Live());
    EXPECT_EQ(Current_Amp_Range_Index, 0);
}

TEST_F(Routes, A_Board_That_Cannot_Be_Read_Is_Not_Healthy)
{
    auto& board = path->Add<Amplifier_Board>();
    Select();
    // The error tells which stage failed: 38 and 53 come from the checks before switching, 49 from
    // the switching itself.
    const std::pair<const char*, int32_t> rows[] = {
        {"W 48: 06", 38}, {"R AA", 53}, {"W A4: 00 15", 53}, {"W 48: 01", 49}, {"W 48: 02 05", 49}};
    for (const auto& [transfer, error] : rows) {
        world.Fail(transfer);
        EXPECT_EQ(Prepare(), error) << transfer;
    }
    // A status that cannot be read counts as a fault, for the board here and for the interface
    // below.
    world.Fail("W 48: 01");
    EXPECT_EQ(Fault(), 32);

    world.fails = nullptr;
    board.output_pins_as_inputs = 0xFF;
    EXPECT_EQ(Prepare(), 38);

    Start_With();
    path->Add<HV_Interface>();
    Select();
    ASSERT_EQ(Prepare(), 0);
    world.Fail("R D4");
    EXPECT_EQ(Fault(), 32);
}

TEST_F(Routes, No_Single_Failed_Transfer_Passes_For_A_Route_Or_Leaves_One_Live)
{
    const std::function<void()> fittings[] = {
        [&] { path->Add<Amplifier_Board>(2300); },
        [&] { path->Add<Amplifier_Board>(2500, sim::Amplifier_Rating{.kind = 1644}); },
        [&] { path->Add<HV_Interface>(); },
    };
    for (const auto& fit : fittings) {
        Start_With();
        fit();
        Select();
        // The second fitting, with its own `kind`, is run with mode 0 instead of 2.
        request.Amplifier_Mode = &fit == &fittings[1] ? 0 : 2;

        // Until a run ends before the transfer that was to fail.
        for (int victim = 0, transfers = 0; victim <= transfers; ++victim) {
            SCOPED_TRACE(testing::Message() << "fitting " << &fit - fittings << ", transfer " << victim);
            transfers = 0;
            // The counter moves on I2C events alone, because && skips the increment for others.
            // Transfers made by Fault and Release_Amplifiers are counted too, so they get their
            // turn to fail.
            world.fails = [&](const Event& event) { return (event.kind & Event::I2C) != 0 && transfers++ == victim; };
            const bool ready = Prepare() == 0;
            ASSERT_TRUE(!ready || path->Gain() == 400);
            // Fault is asked only after a successful Prepare. Where no external route is in use
            // there is nothing to release, and the check below must hold all the same.
            if (!ready || Fault() != 0 || Uses_External_Route(request))
                Release_Amplifiers(request);
            ASSERT_FALSE(path->Route_Is_Live());
            world.log.clear();
        }
        // The callback refers to variables of the loop that has ended, so it has to go before the
        // next transfer.
        world.fails = nullptr;
        EXPECT_EQ(Prepare(), 0);
    }
}

TEST_F(Routes, A_Board_Of_Unknown_Type_Is_Not_Sent_Another_Boards_Idle_Byte)
{
    path->Add<Amplifier_Board>(2300);
    Select();
    // With this read failing the type stays unknown. Idle bytes differ by type, 11 for a 2100 and
    // 88 for a 2300, so a guess could put a wrong pattern on the outputs.
    world.Fail("R A4");
    EXPECT_EQ(Prepare(), 31);
    Release_Amplifiers(request);
    EXPECT_FALSE(path->Route_Is_Live());
}

TEST_F(Routes, A_Selected_Route_Is_Opened_Whatever_Its_Status_Says)
{
    auto& board = path->Add<Amplifier_Board>(2300);
    Select();
    ASSERT_EQ(Prepare(), 0);
    // From here the status no longer follows the outputs, so the release has to act on the
    // selection it remembers.
    board.stuck_status = 0x41;
    Release_Amplifiers(request);
    EXPECT_FALSE(path->Route_Is_Live());
}

TEST_F(Routes, A_Selection_Does_Not_Take_A_Board_For_The_Interface_Seen_Before)
{
    path->Add<HV_Interface>();
    Select();
    tester->bus.devices.erase(0xD4);
    auto& board = path->Add<Amplifier_Board>(2300);
    // 05 is the byte that closes route 1 on a 2300, so the board arrives with a live route that
    // Select has to open.
    board.output = 0x05;
    board.output_pins_as_inputs = 0;
    Select();
    EXPECT_EQ(board.Live_Route(), 0);
}

TEST_F(Routes, The_Internal_Drive_Idles_The_Boards_And_Limits_The_Level)
{
    path->Add<Controller_Amplifier>(Controller_Amplifier::Sequenced_500V);
    path->Add<Amplifier_Board>(2300);
    Select();
    Set_Internal_Amp_Level(2);
    ASSERT_EQ(Prepare(), 0);
    EXPECT_EQ(path->Gain(), 400);

    request = {.Amplification_Level = 99, .Amplifier_Mode = 1};
    // Set again because preparing the external route has put the internal amplifier back to range
    // 0.
    Set_Internal_Amp_Level(2);
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(path->Gain(), -20);
    EXPECT_EQ(request.Amplification_Level, Highest_Level());

    Set_Internal_Amp_Level(3);
    EXPECT_EQ(Prepare(), 94);
    Current_Amp_Range_Index = -1;
    EXPECT_EQ(Prepare(), 0);
    request.Amplifier_Mode = -1;
    EXPECT_EQ(Prepare(), 31);

    Start_With(0xFE6D, 0);
    Select();
    // With this option an AC task keeps level 99 as asked, but a DC task still brings it down to
    // the highest level.
    Host_Options.Keep_Unclamped_Level = 1;
    request = {.Amplification_Level = 99};
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(request.Amplification_Level, 99);
    EXPECT_EQ(Prepare(1, true), 0);
    EXPECT_EQ(request.Amplification_Level, Highest_Level());
}

TEST_F(Routes, Built_In_Samples_And_A_Wired_Amplifier_Need_No_Route)
{
    Select();
    request.Internal_Reference_3 = 1;
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(Fault(), 0);

    request.Internal_Reference_3 = 0;
    EXPECT_EQ(Prepare(), 31);
    // Set by hand with no device on the bus: the flag alone is enough for Prepare to accept the
    // request.
    HV_Interface_Detected = true;
    EXPECT_EQ(Prepare(), 0);
}

TEST_F(Routes, Family_70_Measures_Through_Its_Head)
{
    Start_With(0xFE66, 0);
    auto& head = tester->Fit<sim::Test_Head>();
    const sim::Bytes record = sim::Bytes_Of(sim::Amplifier_Rating{.volts = 980, .gain = 100000}.Record());
    // The record is served one byte at a time, with the bits of both address and data mirrored.
    // Another index gets an empty reply.
    tester->on_in[0x28] = [record](sim::Setup_Packet setup, size_t) {
        return setup.index == 1 ? sim::Bytes{sim::Mirrored(record.at(sim::Mirrored(setup.value)))} : sim::Reply{};
    };
    Select();
    // At gain 100 these drives make 995 V and 1005 V. The first passes although the record says
    // 980, so that figure is not the limit applied.
    EXPECT_EQ(Prepare(9.95), 0);
    EXPECT_EQ(Prepare(10.05), 33);

    request.Amplifier_Mode = 0;
    head.route_fault = true;
    EXPECT_EQ(Prepare(), 32);
    head.route_fault = false;
    EXPECT_EQ(Fault(), 0);
    world.Fail("IN C1");
    EXPECT_EQ(Fault(), 32);
}

TEST_F(Routes, Route_Control_Closes_Route_3_And_Only_One_Channel_Is_Ever_Live)
{
    auto& first = path->Add<Amplifier_Board>(2300);
    auto& second = path->Add<Amplifier_Board>(2100, sim::Amplifier_Rating{}, sim::Board_Link::Port);
    Select();
    request.HV_Channel = 2;
    ASSERT_EQ(Prepare(), 0);
    // Route control is refused on channel 2, even with a route of that channel closed.
    EXPECT_EQ(Run_Amplifier_Route_Control(request), 31);

    request.HV_Channel = 1;
    EXPECT_EQ(Run_Amplifier_Route_Control(request), 0);
    // The request still names route 1, but route control closes route 3, and it opens the other
    // channel's route.
    EXPECT_EQ(first.Live_Route(), 3);
    EXPECT_EQ(second.Live_Route(), 0);

    Select();
    EXPECT_FALSE(path->Route_Is_Live());

    first.fault = true;
    EXPECT_EQ(Run_Amplifier_Route_Control(request), 49);
    EXPECT_FALSE(path->Route_Is_Live());

    first.fault = false;
    EXPECT_EQ(Run_Amplifier_Route_Control(request), 0);
    Unload();
    EXPECT_FALSE(path->Route_Is_Live());
}

} // namespace
} // namespace qmb::test
