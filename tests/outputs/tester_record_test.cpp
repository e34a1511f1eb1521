// Several testers: each output ends on the tester that plays it, the unload reaches every tester that the library
// switched something on at, and the selection stays with its tester, wherever a listing puts it.
#include <functional>

#include "simulator/amplifiers/field_board.h"
#include "simulator/instruments/lcr_meter.h"
#include "tests/outputs/amplified_fixture.h"

namespace qmb::test {
namespace {

using sim::Controller_Amplifier;
using testing::IsEmpty;

class Tester_Record_Test : public Amplified_Output_Test {
protected:
    /// In this order: a tester in front, which may leave so that a listing numbers the others afresh; the one that
    /// plays, with its drive path; and one more to select instead. The one that plays is selected.
    void Plug_Three()
    {
        Start_Afresh();
        front = &Plug_Tester();
        Plug_Model(Model_Of_Family(101), sim::Sample::Resistor(1e8));
        path = &tester->Fit<sim::Drive_Path>();
        path->Feed(*sequencer);
        other = &Plug_Tester();
    }

    /// A cancel leaves the internal amplifier engaged, with the drive at rest; the selection of another tester and the
    /// unload disengage it too.
    void Expect_Playing_Tester_At_Rest(bool disengaged)
    {
        Expect_At_Rest();
        EXPECT_NEAR(sequencer->Sample_Volts(), 0, 0.05);
        for (const auto& part : path->Watched_Parts())
            for (const sim::Live_Output& live : part.live())
                if (disengaged || live.what != "the internal amplifier, engaged")
                    ADD_FAILURE() << live.what << " is live";
    }

    sim::Tester* front = nullptr;
    sim::Tester* other = nullptr;
};

TEST_F(Tester_Record_Test, An_Output_Ends_On_The_Tester_That_Plays_It_Whichever_Is_Selected_Now)
{
    const struct {
        const char* name;
        bool amplified;
        std::function<void()> start;
    } outputs[] = {{"a bias", false, [] { ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(2)), 0); }},
                   {"a waveform", false,
                    [] {
                        ASSERT_EQ(Outcome(Tester_IOCTL_Waveform, Waveform({0.5, 2, -1, 0})), 0);
                    }},
                   {"an amplified bias", true, [this] {
                        ASSERT_TRUE(Run_DCBias(50, 0, 0));
                        ASSERT_NEAR(sequencer->Sample_Volts(), 50, 0.1);
                    }}};
    const struct {
        const char* name;
        bool disengages;
        std::function<void()> end;
    } endings[] = {
        {"a cancel after selecting another", true,
         [] {
             Assign_Tester_Index(2, 0);
             EXPECT_EQ(Cancel_LRN_Waveform_or_Bias(), 1);
         }},
        {"the unload after selecting another", true,
         [this] {
             Assign_Tester_Index(2, 0);
             Unload();
         }},
        {"a cancel after a listing that numbers the testers afresh", false,
         [this] {
             front->plugged_in = false;
             List();
             EXPECT_EQ(Cancel_LRN_Waveform_or_Bias(), 1);
         }},
        {"a cancel after the tester that plays has left and come back", false,
         [this] {
             tester->plugged_in = false;
             List();
             tester->plugged_in = true;
             List();
             EXPECT_EQ(Cancel_LRN_Waveform_or_Bias(), 1);
         }},
    };
    for (const auto& output : outputs) {
        for (const auto& ending : endings) {
            SCOPED_TRACE(std::string(output.name) + ", ended by " + ending.name);
            Plug_Three();
            if (output.amplified)
                path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
            Select(1);
            output.start();
            EXPECT_TRUE(sequencer->Running());
            ending.end();
            Expect_Playing_Tester_At_Rest(ending.disengages);
        }
    }
}

// The output that a selection ends no longer keeps the coded entry from measuring on the tester selected now.
TEST_F(Tester_Record_Test, The_Tester_Selected_After_One_That_Played_Takes_Outputs_Through_The_Coded_Entry)
{
    Plug_Three();
    sim::Sequencer& others = other->Fit<sim::Sequencer>(sim::Sample::Resistor(1e8));
    Select(1);
    ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(2)), 0);
    Assign_Tester_Index(2, 0);
    EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(2)), 0);
    EXPECT_TRUE(others.Running());
    EXPECT_FALSE(sequencer->Running());
}

TEST_F(Tester_Record_Test, The_Unload_Brings_To_Rest_The_Bus_Of_A_Tester_That_Is_No_Longer_Selected)
{
    Start_Afresh();
    sim::Tester& first = Plug_Tester();
    const auto& field = first.Fit<sim::Field_Board>();
    const auto& lcr = first.bus.Attach<sim::LCR_Meter>(sim::LCR_Meter::Address);
    Plug_Tester();
    Select(0);
    ASSERT_EQ(Set_Voltage_on_I2C_DAC(2.5, 3), 1U);
    KVT_5521_LCR_Record& record = *Get_KVT_5521_LCR();
    record.Vout1_Volts = 1.5;
    record.Command = KVT_5521_Set_Vout1;
    ASSERT_EQ(KVT_5521_LCR(), 0);
    ASSERT_THAT(field.Live_Outputs(), testing::Not(IsEmpty()));
    ASSERT_THAT(lcr.Live_Outputs(), testing::Not(IsEmpty()));

    Assign_Tester_Index(1, 0);
    Unload();
    EXPECT_THAT(field.Live_Outputs(), IsEmpty());
    EXPECT_THAT(lcr.Live_Outputs(), IsEmpty());
}

// A 2300's idle byte 0x88 is route 1 of a 2100: a board fitted in the place of the one on the record is idled as what
// it says it is.
TEST_F(Tester_Record_Test, A_Board_Fitted_In_The_Place_Of_A_Recorded_One_Is_Idled_As_What_It_Is)
{
    const auto& recorded = path->Add<sim::Amplifier_Board>(2300);
    Select();
    ASSERT_EQ(Outcome(Tester_IOCTL_DC_Bias, Routed_Bias(1)), 0);
    world.Fail("W 48: 02");
    Cancel_LRN_Waveform_or_Bias(); // Its idle fails: the route stays on the record.
    world.fails = nullptr;
    ASSERT_EQ(recorded.Live_Route(), 1);

    // The new board takes the old one's place on the bus.
    auto& fitted = path->Add<sim::Amplifier_Board>(2100);
    fitted.output_pins_as_inputs = 0; // As the one before had them set.
    Unload();
    EXPECT_EQ(fitted.Live_Route(), 0);
}

TEST_F(Tester_Record_Test, The_Selection_Follows_Its_Tester_And_Is_Lost_When_The_Tester_Leaves)
{
    // The selected tester leaves: nothing meant for it reaches the one that now has its place.
    Start_Afresh();
    sim::Tester& selected = Plug_Tester();
    Plug_Model(Model_Of_Family(101), sim::Sample::Resistor(1e8));
    Select(0);
    const sim::Bytes memory = tester->eeprom.Load(0, 0x2000);
    selected.plugged_in = false;
    List();
    world.log.clear();

    char text[QMB_TEXT_SIZE] = "written";
    EXPECT_EQ(Write_Tester_Customer_ID(text), 52);
    EXPECT_EQ(Read_Tester_Customer_ID(text), 52);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(2)), 7); // As with no tester attached
    Result_Record point{};
    Read_One_Point(Bias(2).get(), &point);
    EXPECT_EQ(tester->eeprom.Load(0, 0x2000), memory);
    EXPECT_FALSE(sequencer->Running());
    EXPECT_THAT(Take(Event::USB), IsEmpty());

    // Until the host selects again.
    Assign_Tester_Index(0, 0);
    EXPECT_EQ(Write_Tester_Customer_ID(text), 0);
    EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(2)), 0);
    EXPECT_TRUE(sequencer->Running());
    Cancel_LRN_Waveform_or_Bias();

    // One that a listing gives another place stays selected there.
    Plug_Three();
    Select(1);
    front->plugged_in = false;
    List();
    EXPECT_EQ(Get_Tester_Index(), 0);
    const sim::Bytes others = other->eeprom.Load(0, 0x2000);
    char moved[QMB_TEXT_SIZE] = "moved";
    EXPECT_EQ(Write_Tester_Customer_ID(moved), 0);
    EXPECT_EQ(other->eeprom.Load(0, 0x2000), others);
    EXPECT_EQ(Read_Tester_Customer_ID(text), 0);
    EXPECT_STREQ(text, "moved");
    EXPECT_EQ(Outcome(Tester_IOCTL_DC_Bias, Bias(2)), 0);
    EXPECT_TRUE(sequencer->Running());
}

} // namespace
} // namespace qmb::test
