// What every instrument with a USB link of its own does about transfers that fail, as a discharge beside the cable
// spoils a few in a row, and about a reply that comes after its read gave up.
#include <utility>

#include "simulator/instruments/usb_stages.h"
#include "tests/usb_instruments/usb_instrument_test.h"

namespace qmb::test {
namespace {

class Link : public Usb_Instrument_Test {
protected:
    /// Fails the first `count` transfers of that kind, and no other.
    void Fail_Times(Event::Kind kind, int count)
    {
        world.fails = [kind, count, failed = 0](const Event& event) mutable {
            return event.kind == kind && failed++ < count;
        };
    }

    /// The read of the reply to the first packet that begins so gives up, and its reply comes after it.
    void Make_Late(const std::string& packet)
    {
        world.fails = [packet, sent = false, done = false](const Event& event) mutable {
            if (event.kind == Event::Bulk_Out && event.Text().starts_with("BULK OUT 01: " + packet))
                sent = true;
            return event.kind == Event::Bulk_In && sent && !std::exchange(done, true);
        };
        world.late = [](const Event&) { return true; };
    }

    Thermex_77TX_HXU_Record& record = *Get_Thermex_77TX_HXU();
    sim::Chamber& chamber = world.Plug<sim::Chamber>();
};

// The descriptor is tried four times, as the tester's vendor requests are: without it the chamber would pass for
// absent, and its probe would stay out.
TEST_F(Link, A_Descriptor_That_Fails_Three_Times_Is_Read_Again_So_That_The_Chamber_Is_Started_Up)
{
    chamber.set_point_counts = 1400;
    chamber.probe_position = sim::Stage::Probe_Travel;
    Fail_Times(Event::Descriptor, 3);
    List();
    EXPECT_EQ(record.Present, 0x7754U);
    EXPECT_EQ(chamber.Set_Point(), -273.0);
    EXPECT_TRUE(chamber.Probe_Retracted());

    Fail_Times(Event::Descriptor, 4);
    List();
    EXPECT_EQ(record.Present, 0U) << "one that fails four times passes for absent";
}

// After the command made again, one more read takes the first command's reply in case it comes late.
TEST_F(Link, A_Calibration_Read_Whose_Reply_Is_Lost_Once_Is_Made_Again_So_That_The_Probe_Is_Retracted)
{
    Start();
    ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
    world.log.clear();
    Fail_Times(Event::Bulk_In, 1);
    List();
    EXPECT_THAT(Take_Exchanges(), Has_Run({"C8 20 08", "read", "C8 20 08", "read", "read", "C8 20 28"}));
    EXPECT_TRUE(chamber.Probe_Retracted());
}

// Whichever of its transfers a burst of three failures begins at, the heater is switched off; with four in a row the
// call says that it failed.
TEST_F(Link, A_Heater_Off_Outlasts_Three_Failed_Transfers_In_A_Row)
{
    Start();
    ASSERT_EQ(Thermex_77TX_Set_Temperature(30), 0);
    world.log.clear();
    ASSERT_EQ(Thermex_77TX_Heater_Off(), 0);
    const size_t transfers = world.Events_Of(Event::USB).size();
    for (size_t first = 0; first < transfers; ++first) {
        ASSERT_EQ(Thermex_77TX_Set_Temperature(30), 0);
        world.fails = [first, seen = size_t{0}](const Event&) mutable {
            const size_t place = seen++;
            return place >= first && place < first + 3;
        };
        EXPECT_EQ(Thermex_77TX_Heater_Off(), 0) << "from transfer " << first;
        world.fails = nullptr;
        EXPECT_EQ(chamber.Set_Point(), -273.0) << "from transfer " << first;
    }

    ASSERT_EQ(Thermex_77TX_Set_Temperature(30), 0);
    Fail_Times(Event::Bulk_Out, 4);
    EXPECT_EQ(Thermex_77TX_Heater_Off(), 153);
    EXPECT_EQ(chamber.Set_Point(), 30.0);
}

// The set point's reply, had it stayed in the pipe, would read as a status that says the motor is idle, and the move
// would end its wait at once with the motor running.
TEST_F(Link, A_Late_Reply_Passes_For_No_Other_Command_S_Reply)
{
    Start();
    Make_Late("C0");
    ASSERT_EQ(Thermex_77TX_Set_Temperature(30), 0);
    chamber.polls_per_move = 3;
    world.log.clear();
    EXPECT_EQ(Thermex_77TX_Motor_Move(5, 0, 0), 0);
    EXPECT_EQ(chamber.motor_busy_polls, 0) << "the wait ended with the motor running";
    EXPECT_THAT(Take_Exchanges(), Has_Run({"CF", "read", "CF", "read", "CF", "read", "CF", "read"}));
    EXPECT_EQ(record.Status.Status_Word & 1, 0U);
}

// Both pages of the calibration are read with the same command, so only the echo of the command cannot tell them
// apart: the first page, come late, would be read as the second, and its bytes taken for the temperatures.
TEST_F(Link, A_Reset_Never_Takes_A_Late_Calibration_Page_For_The_Next)
{
    Make_Late("C8 20 08");
    List();
    EXPECT_THAT(record.Calibration_Temperatures, ElementsAre(-40, 200, 210));
    EXPECT_EQ(record.Calibration_Word, 300U);
}

// A write whose handshake was lost may have been taken: made again, it brings a second reply. The first page's second
// reply, left in the pipe, would be read as the second page, and a sensor's first piece as its second.
TEST_F(Link, The_Second_Reply_To_A_Write_Made_Again_Passes_For_No_Later_Reply)
{
    const auto lose_the_handshake_of = [this](const std::string& packet) {
        world.loses_reply = [packet, lost = false](const Event& event) mutable {
            return event.kind == Event::Bulk_Out && event.Text().starts_with("BULK OUT 01: " + packet) &&
                   !std::exchange(lost, true);
        };
    };
    lose_the_handshake_of("C8 20 08");
    List();
    world.loses_reply = nullptr;
    EXPECT_THAT(record.Calibration_Temperatures, ElementsAre(-40, 200, 210));
    EXPECT_EQ(record.Calibration_Word, 300U);

    const std::string answer = "serial 1234 fwVer 2.1 modelCode D-Dx " + std::string(60, 'x');
    chamber.sensor.answers["/getConfig"] = answer;
    lose_the_handshake_of("CB 3C");
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Config(), 0);
    world.loses_reply = nullptr;
    EXPECT_EQ(record.IO.Text, answer);
}

// A status whose every reply came too late leaves four of them in the pipe. The set point after it passes over them
// by their echo, where it would take the first for its own and read the old set point from it.
TEST_F(Link, A_Reply_That_Echoes_Another_Command_Is_Passed_Over)
{
    Start();
    ASSERT_EQ(Thermex_77TX_Set_Temperature(30), 0);
    world.fails = [](const Event& event) { return event.kind == Event::Bulk_In; };
    world.late = [](const Event&) { return true; };
    Thermex_77TX_HXU_Record copy{};
    EXPECT_EQ(Thermex_77TX_Read_Status(&copy), 152);
    world.fails = nullptr;
    world.log.clear();
    EXPECT_EQ(Thermex_77TX_Set_Temperature(40), 0);
    EXPECT_EQ(record.Command, 0xC0);
    EXPECT_EQ(record.Set_Point, 40.0);
    EXPECT_THAT(Take_Exchanges(), ElementsAre(testing::StartsWith("C0"), "read", "read", "read", "read", "read"));
}

} // namespace
} // namespace qmb::test
