// The outputs, the accessory record and the composite exports with amplifiers in the drive.
#include <algorithm>
#include <array>
#include <cmath>

#include "tests/outputs/amplified_fixture.h"

namespace qmb::test {
namespace {

using sim::Amplifier_Board;
using sim::Amplifier_Rating;
using sim::Board_Link;
using sim::Controller_Amplifier;
using sim::External_200V_Amplifier;
using sim::Words;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// Boxes are logged as the word "box", the title, a colon and the text, so one string checks both
// title and text.
constexpr const char* General_Failure = "box DC Bias: DC Bias Error";
// The gain is in thousandths, so 20000 multiplies by 20: 8 V of drive would become 160 V, beyond
// the 150 V of this rating.
constexpr Amplifier_Rating Times_20{.volts = 150, .gain = 20000};

// The base class has plugged in a family 101 tester without amplifiers by the time a test starts.
// Tests fit their boards first and call Select() afterwards. Plug() starts over with a new tester
// and a new path, so a reference to a board fitted before it must not be used after it.
class Amplified_Test : public Amplified_Output_Test {
protected:
    /// Run_DCBias takes route 1 only where there is a second board.
    void Add_Second_Board() { path->Add<Amplifier_Board>(2100, Amplifier_Rating{}, Board_Link::Port); }

    // The -7 marks words that the call leaves alone, which is how a test tells an untouched word
    // from one written as 0.
    void Read_Configuration()
    {
        record.fill(-7);
        EXPECT_EQ(External_Tester_IO_Control(0x22202C, record.data()), 1);
    }

    // Offsets are in bytes and have to be multiples of 4: At(512, 6) gives words 128 to 133, the
    // last of the 134. The range isn't checked.
    [[nodiscard]] Words At(size_t byte, size_t words) const
    {
        return {record.begin() + byte / 4, record.begin() + byte / 4 + words};
    }

    std::array<int32_t, 134> record{};
};

// Only volts, gain and kind come from the rating; the other seven words are fixed. Range_Block({})
// is the block of a board with the default rating, not an empty one.
Words Range_Block(const Amplifier_Rating& rating)
{
    return {rating.volts, rating.gain, 400000, 100000000, 5500, 5501, 9000, rating.kind, 10000, 20000};
}

TEST_F(Amplified_Test, Without_Boards_The_Configuration_Is_Empty_Whatever_The_Host_Left_In_It)
{
    Select();
    // 2000 is 0x7D0, with both low bytes nonzero, so that clearing either of them shows.
    // Read_Configuration() isn't used because it would overwrite this with -7.
    record.fill(2000);
    External_Tester_IO_Control(0x22202C, record.data());
    EXPECT_THAT(At(8, 20), Each(0));
    for (const size_t block : {48, 164, 280, 396}) {
        EXPECT_THAT(At(block, 10), Each(0));
        // Of these two words just one byte is written: clearing the low byte turns 2000 into 1792,
        // and clearing the second byte turns it into 208. The rest is still the host's.
        EXPECT_THAT(At(block + 40, 1), ElementsAre(2000 & ~0xFF));
        EXPECT_THAT(At(block + 72, 1), ElementsAre(2000 & ~0xFF00));
    }
    EXPECT_THAT(At(512, 6), Each(0));
}

TEST_F(Amplified_Test, The_Configuration_Shows_Both_Boards_And_The_Routes_That_Each_Place_Serves)
{
    for (const int32_t second_type : {2200, 2300}) {
        Plug(101);
        path->Add<Amplifier_Board>(2300, Times_20);
        path->Add<Amplifier_Board>(second_type, Amplifier_Rating{}, Board_Link::Port);
        Select();
        Read_Configuration();
        EXPECT_THAT(At(0, 12), ElementsAre(2300, second_type, 1, 10000, 2, 1, 1, 1, 10000, 2, 1, 1));
        EXPECT_EQ(At(48, 10), Range_Block(Times_20));
        // Bytes 88 to 163 are the rest of the first block, which stays as the host left it when
        // these boards are fitted.
        EXPECT_THAT(At(88, 19), Each(-7));
        EXPECT_EQ(At(164, 10), Range_Block(Times_20));
        EXPECT_EQ(At(280, 10), Range_Block({}));
        // The first board fills the first two blocks and the second board the other two, except
        // that a second board of type 2300 leaves the last one zero. Words(10) is ten zeros; with
        // braces it would be a single 10.
        EXPECT_EQ(At(396, 10), second_type == 2200 ? Range_Block({}) : Words(10));
    }
}

TEST_F(Amplified_Test, The_Configuration_Shows_An_Interfaces_Amplifier_And_A_Passive_Board)
{
    path->Add<sim::HV_Interface>();
    Select();
    Read_Configuration();
    EXPECT_EQ(record[0], 2751);
    EXPECT_THAT(At(8, 5), ElementsAre(1, 10000, 1, 0, 1));
    EXPECT_THAT(At(48, 11),
                ElementsAre(4000, 400000, 400000, 100000000, 5500, 5500, 9000, 6, 10000, 20000, -7 & ~0xFF));

    Plug(101);
    // The stored words replace the board's identity: 1200 comes back as its type, 1, 3 and 500
    // come back in the last six words, and the route words stay zero.
    path->Add<Amplifier_Board>().id_memory.Store(0, sim::Bytes_Of({1000, 1200, 1, 0, 3, 500}));
    Select();
    Read_Configuration();
    EXPECT_EQ(record[0], 1200);
    EXPECT_THAT(At(8, 5), Each(0));
    EXPECT_THAT(At(512, 6), ElementsAre(1, 3, 500, 0, 0, 0));
}

TEST_F(Amplified_Test, A_Permanent_Amplifier_Is_Detected_And_Cannot_Be_Bypassed)
{
    // What is detected depends on the family: 101 takes kinds 8 and 11 here but not kind 0,
    // whereas 80 takes kind 0 at 150 V and not kind 8 at 201 V. An undetected amplifier doesn't
    // stop a direct bias.
    const struct {
        int family;
        Amplifier_Rating rating;
        bool detected;
    } cases[] = {{101, {.volts = 200, .kind = 8}, true},
                 {101, {.volts = 10, .kind = 11}, true},
                 {101, {.volts = 150, .kind = 0}, false},
                 {80, {.volts = 150, .kind = 0}, true},
                 {80, {.volts = 201, .kind = 8}, false}};
    for (const auto& [family, rating, detected] : cases) {
        SCOPED_TRACE(rating.volts);
        Plug(family);
        path->Add<External_200V_Amplifier>().range_memory.Store(0, sim::Bytes_Of(rating.Record()));
        Select();
        Read_Configuration();
        EXPECT_EQ(record[0] == 2600, detected);
        // A detected amplifier shows 200 whatever its rating, even the one of 10 V. Words(5) is
        // five zeros.
        EXPECT_EQ(At(8, 5), detected ? (Words{1, 200, 1, 0, 1}) : Words(5));
        EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(1)), detected ? 45 : 0);
        if (detected) {
            EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Routed_Bias(1)), 0);
            Cancel_LRN_Waveform_or_Bias();
            // Refused before the stop window is labelled and before the task takes the request.
            world.log.clear();
            for (const Tester_IOCTL code : {Tester_IOCTL_Hysteresis, Tester_IOCTL_CV}) {
                Tester_Request_Block request{.Amplifier_Mode = 1};
                // The call itself returns 1 even for a refusal, which is told only by Error_Code.
                EXPECT_EQ(External_Tester_IO_Control(code, &request), 1);
                EXPECT_EQ(request.Error_Code, 45);
                EXPECT_EQ(request.Task_Code, 0);
            }
            EXPECT_THAT(Take(~0U), IsEmpty());
        }
    }
}

TEST_F(Amplified_Test, A_Route_Is_Live_Only_While_Its_Output_Runs)
{
    // The last two endings arm their failure when they run and not in advance, so that the first
    // bias starts undisturbed.
    const std::function<void()> endings[] = {
        [] { Cancel_LRN_Waveform_or_Bias(); },
        [this] { Unload(); },
        [this] {
            world.Fail("OUT 10");
            Execute_LRN_DC_Bias(Routed_Bias(2).get());
        },
        [this] {
            world.Fail("IN 29");
            Result_Record point{};
            Read_One_Point(Routed_Bias(2).get(), &point);
        },
    };
    for (const auto& end : endings) {
        Plug(101);
        path->Add<Amplifier_Board>();
        Select();
        Execute_LRN_DC_Bias(Routed_Bias(1).get());
        // The default board multiplies by 400, so one drive code of about 305 uV becomes 0.12 V at
        // the sample; hence the wide tolerance.
        EXPECT_NEAR(sequencer->Sample_Volts(), 400, 0.2);
        end();
        EXPECT_FALSE(path->Route_Is_Live());
        Expect_At_Rest();
    }
}

TEST_F(Amplified_Test, An_Output_Beyond_The_Amplifiers_Rating_Is_Never_Downloaded)
{
    path->Add<Amplifier_Board>(2300, Times_20);
    Select();
    // Twenty times -8 V is -160 V, beyond the rating, while the first point gives only 20 V. The
    // refusal has to go by the size of the points, not by the first or the highest.
    const auto request = Waveform({1, -8});
    request->Common.Amplifier_Mode = 2;
    EXPECT_EQ(Outcome(Tester_IOCTL_Waveform, request), 33);
    EXPECT_THAT(sequencer->runs, IsEmpty());
    EXPECT_FALSE(path->Route_Is_Live());
}

TEST_F(Amplified_Test, A_Single_Point_Read_Reports_A_Fault_That_Arises_Under_It)
{
    auto& amplifier = path->Add<Controller_Amplifier>(Controller_Amplifier::Sequenced_500V);
    Select();
    ASSERT_EQ(Set_Internal_Amp_Level(1), 0U);
    // The bit is set on events of request 0x29, so the fault arises during the read and not before
    // it, and the |= keeps it set for the events that follow.
    world.tamper = [&](const Event& event, auto&) { amplifier.fault |= event.setup.request == 0x29 ? 0x10 : 0; };
    const auto request = Bias(2);
    request->Common.Amplifier_Mode = 1;
    Result_Record point{};
    // The read returns true and still carries an error, so a caller has to look at Error_Code as
    // well as at the result.
    EXPECT_TRUE(Read_One_Point(request.get(), &point));
    EXPECT_EQ(request->Common.Error_Code, 92);
    EXPECT_FALSE(amplifier.Engaged());
    Expect_At_Rest();
}

TEST_F(Amplified_Test, A_Failed_Single_Point_Rests_Its_Drive_Before_The_Amplifier_Is_Asked_For_A_Fault)
{
    path->Add<Amplifier_Board>();
    Select();
    world.Fail("OUT 1B");
    const auto request = Routed_Bias(2);
    Result_Record point{};
    // Empties the log, so that the trace taken below starts with the read.
    Take(~0U);
    EXPECT_FALSE(Read_One_Point(request.get(), &point));
    EXPECT_EQ(request->Common.Error_Code, 10);
    EXPECT_EQ(request->Common.Amplification_Level, 7);

    const Trace trace = Take(Event::USB | Event::I2C);
    // The search runs from the back, and base() then points just past the last match, so the two
    // searches below start after the final reading.
    const auto after_readings = std::ranges::find(trace.rbegin(), trace.rend(), "OUT 1B FFF1 0022").base();
    const auto rest = std::find(after_readings, trace.end(), "OUT C7 0000 8000");
    const auto route_status = std::find(after_readings, trace.end(), "R 48 [1]");
    EXPECT_NE(rest, trace.end());
    EXPECT_LT(rest, route_status);
    EXPECT_FALSE(path->Route_Is_Live());
    Expect_At_Rest();
}

TEST_F(Amplified_Test, A_Current_Out_Of_Range_Rests_The_Drive_And_Leaves_The_Range_To_The_Next_Point)
{
    const auto& amplifier = path->Add<Controller_Amplifier>(Controller_Amplifier::Sequenced_500V);
    Select();
    ASSERT_EQ(Set_Internal_Amp_Level(1), 0U);
    tester->on_in[0x29] = [](auto, auto) { return sim::Bytes{1}; };
    const auto request = Bias(2);
    request->Common.Amplifier_Mode = 1;
    Result_Record point{};
    EXPECT_FALSE(Read_One_Point(request.get(), &point));
    EXPECT_EQ(request->Common.Error_Code, 15);
    Expect_At_Rest();
    // The drive rests but the amplifier stays engaged, unlike after the fault with code 92, so the
    // next point can go on in the same range.
    EXPECT_TRUE(amplifier.Engaged());
}

TEST_F(Amplified_Test, The_Route_Code_Selects_Route_3_And_The_Options_Idle_The_Internal_Amplifier)
{
    const auto& board = path->Add<Amplifier_Board>();
    const auto& amplifier = path->Add<Controller_Amplifier>(Controller_Amplifier::Sequenced_500V);
    Select();
    EXPECT_EQ(External_Tester_IO_Control(0x222094, Bias(0).get()), 1);
    EXPECT_EQ(board.Live_Route(), 3);

    Set_Internal_Amp_Level(1);
    // PIC_Bypass at 1 leaves the amplifier engaged; it is the zero that releases it. The 1 is
    // tried first, while the level set above is still in force.
    Evaluation_Booleans options{.PIC_Bypass = 1};
    Tester_Evaluation_Booleans(&options);
    EXPECT_TRUE(amplifier.Engaged());
    options = {};
    Tester_Evaluation_Booleans(&options);
    EXPECT_FALSE(amplifier.Engaged());
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Takes_The_Lowest_Internal_Range_That_Holds_It)
{
    // The higher ranges invert, so the drive needs the opposite sign. 70 V would take 14 V of
    // drive at a gain of -5, so it gets -10 and -7 V of drive; -150 V takes 7.5 V at -20.
    for (const auto& [volts, gain] : {std::pair{5.0, 1}, {-30.0, -5}, {70.0, -10}, {-150.0, -20}}) {
        Plug(101);
        path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
        Select();
        EXPECT_TRUE(Run_DCBias(volts, 0, 0));
        EXPECT_EQ(path->Gain(), gain);
        EXPECT_NEAR(sequencer->Sample_Volts(), volts, 0.02);
        EXPECT_THAT(Take(Event::Message_Box), IsEmpty());
    }
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Has_Its_Sign_On_An_Inverted_Drive)
{
    Connect(Model_Of_Family(50));
    EXPECT_TRUE(Run_DCBias(4, 0, 0));
    EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(4));
    EXPECT_THAT(Take(Event::Message_Box), IsEmpty());
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Is_Scaled_By_The_Record_Of_The_Chosen_Gain)
{
    for (const int32_t kind : {8, 11}) {
        for (const auto& [volts, gain] : {std::pair{5.0, 1}, {-30.0, -5}, {30.0, -5}, {150.0, -20}}) {
            SCOPED_TRACE(testing::Message() << volts << " V, kind " << kind);
            Plug(101);
            auto& amplifier = path->Add<External_200V_Amplifier>();
            // Puts the kind into the first byte of the five records, 40 bytes apart, so that it
            // holds for whichever gain is chosen. This has to come before Select().
            for (size_t address = 0; address < 200; address += 40)
                amplifier.range_memory.memory.at(address) = static_cast<uint8_t>(kind);
            Add_Second_Board();
            Select();
            EXPECT_TRUE(Run_DCBias(volts, 1, 1));
            EXPECT_EQ(amplifier.Gain(), gain);
            EXPECT_NEAR(sequencer->Sample_Volts(), volts, 0.02);
        }
    }
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Takes_Route_2_With_The_Boards_Own_Scale)
{
    const auto& board = path->Add<Amplifier_Board>();
    Select();
    EXPECT_TRUE(Run_DCBias(-120, 1, 2));
    EXPECT_EQ(board.Live_Route(), 2);
    EXPECT_NEAR(sequencer->Sample_Volts(), -120, 0.3);
}

TEST_F(Amplified_Test, Every_Refusal_Of_A_Bias_In_Volts_Has_Its_Box)
{
    // The cases also fix the order of the checks: 250 V exceeds the board's 150 V too, yet gets
    // the box of the 200 V limit. Channel 1 counts as not found because there is no second board.
    // A gain of 1000 is one-fold, so 50 V would need 50 V of drive.
    const struct {
        std::optional<Amplifier_Rating> board;
        double volts;
        int32_t channel;
        const char* box;
    } cases[] = {
        {{}, 5, 2, "box DC Bias: HVI Not Found"},
        {Times_20, 5, 1, "box DC Bias: HVI Not Found"},
        {Times_20, 5, 3, "box DC Bias: Unknown HV Channel Specified"},
        {Times_20, -151, 2, "box DC Bias: Ordered Voltage Exceeds Amplifier Capability"},
        {Times_20, 250, 2,
         "box DC Voltage Error: Requested Voltage too High - Reduce to a magnitude of 200.0000 Volts or less"},
        {Amplifier_Rating{.volts = 30001}, 5, 2,
         "box DC Bias: High Voltage Amp. not available on selected channel\r\nSelect another channel"},
        {Amplifier_Rating{.gain = 0}, 5, 2, General_Failure},
        {Amplifier_Rating{.gain = 1000}, 50, 2, General_Failure},
    };
    for (const auto& [board, volts, channel, box] : cases) {
        Plug(101);
        if (board)
            path->Add<Amplifier_Board>(2300, *board);
        Select();
        EXPECT_FALSE(Run_DCBias(volts, 1, channel)) << box;
        EXPECT_THAT(Take(Event::Message_Box), ElementsAre(box));
        EXPECT_THAT(sequencer->runs, IsEmpty());
        EXPECT_FALSE(path->Route_Is_Live());
    }

    // NaN compares false with any limit, so a check that refuses only what is greater would let it
    // through. It has to end like 50 V, which is too much without an amplifier.
    for (const double volts : {50.0, std::nan("")}) {
        Plug(101);
        Select();
        EXPECT_FALSE(Run_DCBias(volts, 0, 0));
        EXPECT_THAT(Take(Event::Message_Box),
                    ElementsAre("box Internal Amplifier Selection: Voltage + Bias exceed capabilities of the tester",
                                General_Failure));
    }
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Without_A_Tester_Looks_For_No_Range)
{
    Start_Afresh();
    EXPECT_FALSE(Run_DCBias(50, 0, 0));
    // With a tester but no amplifier the same 50 V gives two boxes; here the one about the range
    // must not appear.
    EXPECT_THAT(Take(Event::Message_Box), ElementsAre(General_Failure));
    EXPECT_THAT(Take(Event::USB | Event::I2C), IsEmpty());
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Touches_Nothing_Under_A_Running_Output)
{
    path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
    Select();
    // An output blocks the second bias whether it was started by Run_DCBias or by the lower call.
    // 150 V needs another range than 5 V, so a refusal that came too late would leave bus traffic
    // in the log beside the box.
    for (const bool through_entry : {true, false}) {
        ASSERT_TRUE(through_entry ? Run_DCBias(5, 0, 0) : Execute_LRN_DC_Bias(Bias(5).get()));
        world.log.clear();
        EXPECT_FALSE(Run_DCBias(150, 0, 0));
        EXPECT_THAT(Take(~0U), ElementsAre(General_Failure));
        Cancel_LRN_Waveform_or_Bias();
    }
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Does_Not_Bypass_A_Permanent_Amplifier)
{
    path->Add<External_200V_Amplifier>();
    Select();
    EXPECT_FALSE(Run_DCBias(5, 0, 0));
    EXPECT_THAT(Take(Event::Message_Box), ElementsAre(General_Failure));
    EXPECT_THAT(sequencer->runs, IsEmpty());
}

TEST_F(Amplified_Test, A_Bias_In_Volts_Is_Not_Started_In_A_Range_That_Did_Not_Switch)
{
    path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
    Select();
    // This write belongs to the switch to a gain of -5, which 30 V needs. Starting the bias after
    // it failed would scale the drive for a range that isn't set.
    world.Fail("W 4E: 04 C1");
    EXPECT_FALSE(Run_DCBias(30, 0, 0));
    EXPECT_THAT(Take(Event::Message_Box), ElementsAre(General_Failure));
    EXPECT_THAT(sequencer->runs, IsEmpty());

    Plug(101);
    path->Add<External_200V_Amplifier>();
    // Without the second board, route 1 would be refused as not found and the failing switch would
    // never be reached.
    Add_Second_Board();
    Select();
    world.Fail("W 4A");
    EXPECT_FALSE(Run_DCBias(30, 1, 1));
    EXPECT_THAT(Take(Event::Message_Box), ElementsAre(General_Failure));
    EXPECT_THAT(sequencer->runs, IsEmpty());
}

TEST_F(Amplified_Test, The_Point_Count_Follows_The_Step_Of_The_Chosen_Gain)
{
    const auto& amplifier = path->Add<External_200V_Amplifier>();
    // At gain 1 the 10 mV asked for below are about 33 codes, at twenty times the step fewer than
    // 2, so the count shows which step was used.
    Select();
    // 305 uV a code at gain 1; twenty times that at the gain which was tried last.
    EXPECT_EQ(Set_Points(0.01, 0, 64, 2, 1000, 1, 1, 0, 0, nullptr), 65);
    EXPECT_EQ(amplifier.Gain(), 1);
    EXPECT_EQ(Set_Points(250, 0, 64, 2, 1000, 1, 1, 0, 0, nullptr), 0);
    EXPECT_EQ(Take(Event::Message_Box).size(), 1U);
}

TEST_F(Amplified_Test, Asking_For_A_Point_Count_Never_Changes_The_Voltage_Of_A_Running_Output)
{
    for (const bool external : {false, true}) {
        SCOPED_TRACE(external);
        Plug(101);
        if (external)
            path->Add<External_200V_Amplifier>();
        else
            path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
        Select();
        const auto points_for = [&](double volts) {
            return Set_Points(volts, 0, 64, 2, 64, external, 1, 0, 0, nullptr);
        };
        ASSERT_EQ(points_for(5), 65);
        ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, external ? Routed_Bias(5) : Bias(5)), 0);

        // The check runs on the events during the queries and not just after them, so a range that
        // is switched and then switched back is caught too.
        world.tamper = [this](auto&, auto&) { EXPECT_NEAR(sequencer->Sample_Volts(), 5, 0.02); };
        EXPECT_EQ(points_for(8), 65);
        EXPECT_THAT(Take(Event::Message_Box), IsEmpty());
        // 8 V fits the present gain of 1 and is answered; 150 V needs -20, which can't be taken
        // while 5 V is running, so the count is 0 and a box appears.
        EXPECT_EQ(points_for(150), 0);
        EXPECT_EQ(Take(Event::Message_Box).size(), 1U);
        // Taken off before the cancel, which moves the sample away from 5 V.
        world.tamper = nullptr;
        EXPECT_EQ(path->Gain(), 1);

        Cancel_LRN_Waveform_or_Bias();
        // With nothing running, the same question does switch the range and leaves it at -20.
        EXPECT_EQ(points_for(150), 65);
        EXPECT_EQ(path->Gain(), -20);
    }
}

TEST_F(Amplified_Test, An_Output_That_A_Measurement_Has_Replaced_No_Longer_Holds_The_Range)
{
    path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
    Select();
    Execute_LRN_DC_Bias(Bias(5).get());
    const auto loop = New_Request<Hysteresis_Request>(10);
    loop->Point_Count = 10;
    loop->Period_Per_Point = 10000;
    ASSERT_EQ(Outcome(Tester_IOCTL_Hysteresis, loop), 0);
    // No cancel comes before this: the hysteresis has ended the hold of the 5 V bias, so the range
    // may change. With the bias still running, the same call is refused.
    EXPECT_TRUE(Run_DCBias(150, 0, 0));
}

} // namespace
} // namespace qmb::test
