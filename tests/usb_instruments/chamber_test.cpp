/*
 * Drives the Thermex 77TX chamber's exported calls against a simulated chamber and compares the
 * packets, the library's record and the simulated heater and probe with what must follow. Most
 * tests list or start the chamber, disturb it and then make their calls. Trouble comes in through
 * world.fails, which is asked about the transfers and can make them fail, through world.tamper,
 * which changes replies, or through the simulated device's own fields. A failure rule stays in
 * force until it is replaced, so loops clear it before they prepare the next round. Taking the
 * exchanges empties the log, so the order of the checks matters.
 */
#include <array>
#include <climits>
#include <functional>
#include <numeric>

#include "simulator/instruments/usb_stages.h"
#include "tests/usb_instruments/usb_instrument_test.h"

namespace qmb::test {
namespace {

// The set point comes first, low byte first, in quarter degrees above -273, so 00 00 is -273
// degrees. The last six bytes are the default gains: 78 00 is 120, a Kp of 30 in quarters; 46 00
// is 70, a Ki of 0.07 in thousandths; F4 01 is 500, a Kd of 0.5 in thousandths.
const std::string Heater_Off = "C0 00 00 0C 00 78 00 46 00 F4 01";
const std::string Error_Box = "warning : The Thermex 77TX has an error.";

class Chamber : public Usb_Instrument_Test {
protected:
    // This is the library's own record, which the calls read and update, so a test can also change
    // it behind their back. The copy below is what a caller gets from a status, or a snapshot that
    // a test keeps.
    Thermex_77TX_HXU_Record& record = *Get_Thermex_77TX_HXU();
    Thermex_77TX_HXU_Record copy{};
    sim::Chamber& device = world.Plug<sim::Chamber>();
};

// The order is the point: two calibration pages, a status, the sensor's configuration and target,
// then the initialising, the heater off and the probe's retract with its back-off. AA is followed
// by the length of a line and its text: 0B is 11, for "/getConfig" and a newline. The answer comes
// in pieces of 3C, or 60, bytes, and the second request for one carries the offset 3C.
TEST_F(Chamber, Listing_Starts_It_Up_With_The_Heater_Off_And_The_Probe_Retracted)
{
    // With no busy polls, each wait ends at its first status, which keeps the list of exchanges
    // below fixed.
    device.polls_per_move = device.polls_per_line = 0;
    List();

    // clang-format off
    EXPECT_THAT(Take_Exchanges(), Has_Run({
        "C8 20 08", "read", "C8 20 28", "read", "CF", "read",
        "AA 0B 2F 67 65 74 43 6F 6E 66 69 67 0A", "CF", "read", "CB 3C", "read", "CB 3C 3C", "read",
        "AA 03 2F 54 0A", "CF", "read", "CB 3C", "read",
        "A8 80", "CF", "read", "A1 03", "A7 90 E8", Heater_Off, "read",
        "A7 89 FE", "A2 0A FF FF", "CF", "read", "A7 89 FE", "A2 C2 80 0C", "CF", "read"}));
    // clang-format on
    EXPECT_EQ(record.Present, 0x7754U);
    EXPECT_EQ(record.Device_Version, 1542U);
    EXPECT_THAT(record.Calibration_Temperatures, ElementsAre(-40, 200, 210));
    EXPECT_EQ(record.Calibration_Word, 300U);
    EXPECT_STREQ(record.Sensor.Model, "D-Dx");
    EXPECT_STREQ(record.Sensor.Serial_Number, "2417");
    EXPECT_STREQ(record.Sensor.Firmware_Version, "3.25");
    EXPECT_EQ(record.Sensor.Out, 4.125);
    EXPECT_EQ(record.Sensor.OG, 61.5);
    EXPECT_EQ(record.Temperature_Limit, 99.0);
}

TEST_F(Chamber, Its_Reset_Switches_The_Heater_Off_Whichever_Transfer_Fails)
{
    List();
    // A listing without trouble gives the list of transfers; the loop then lists once more for
    // each of them, with that one failing.
    const std::vector<Event> transfers = world.Events_Of(Event::USB);
    for (size_t failing = 0; failing < transfers.size(); ++failing) {
        if (transfers[failing].Text().ends_with(Heater_Off))
            continue;
        // 1400 quarter degrees above -273 are 77 degrees. The heater has to be on beforehand, or a
        // set point of -273 afterwards would prove nothing.
        device.set_point_counts = 1400;
        device.initialised = false;
        world.log.clear();
        // The counter lives in the stored lambda and starts at 0 in each round, so one transfer
        // fails, once, and its repetition gets through.
        world.fails = [failing, count = size_t{0}](const Event&) mutable { return count++ == failing; };
        List();
        EXPECT_EQ(device.Set_Point(), -273.0) << transfers[failing].Text();
        // A descriptor that fails once is read again.
        EXPECT_NE(record.Present, 0U) << transfers[failing].Text();
        EXPECT_LE(world.Events_Of(Event::Message_Box).size(), 1U);
    }
}

TEST_F(Chamber, Its_Reset_Retracts_The_Probe_Whichever_Step_After_The_Calibration_Fails)
{
    List();
    const std::vector<Event> transfers = world.Events_Of(Event::USB);
    const auto sent = [&](size_t index, uint8_t code) {
        return transfers[index].kind == Event::Bulk_Out && transfers[index].data[0] == code;
    };
    // The failures tried run from the first status up to the speed packet that begins the retract.
    // Both searches rely on a listing without trouble containing these packets.
    size_t first_status = 0;
    while (!sent(first_status, 0xCF))
        ++first_status;
    size_t retract = first_status;
    while (!sent(retract, 0xA7) || transfers[retract].data[1] != 0x89)
        ++retract;

    for (size_t failing = first_status; failing < retract; ++failing) {
        world.fails = nullptr;
        // The probe is driven out with no failure in force, so that finding it retracted later is
        // the work of the reset.
        ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
        ASSERT_FALSE(device.Probe_Retracted());
        world.log.clear();
        world.fails = [failing, count = size_t{0}](const Event&) mutable { return count++ == failing; };
        List();
        const Trace trace = Take_Exchanges();
        // Both runs are wanted: the one to the retracted end, and the back-off from it.
        EXPECT_THAT(trace, Has_Run({"A7 89 FE", "A2 0A FF FF"})) << transfers[failing].Text();
        EXPECT_THAT(trace, Has_Run({"A7 89 FE", "A2 C2 80 0C"})) << transfers[failing].Text();
        EXPECT_TRUE(device.Probe_Retracted()) << transfers[failing].Text();
        EXPECT_EQ(device.Set_Point(), -273.0) << transfers[failing].Text();
    }
}

// A status that cannot be read says nothing of whether the chamber is initialised, which its reset has just told it to
// be: the motor is set up and the probe retracted all the same, and the failure is the exchange's, not the sensor's.
// The retract's run is not stopped when no status comes: the chamber ends it at the retracted end by itself.
TEST_F(Chamber, Its_Reset_Retracts_The_Probe_Although_No_Status_Can_Be_Read)
{
    // The error tells the direction: 153 for a status that could not be sent, 152 for one whose
    // reply was lost.
    const struct {
        Event::Kind transfer;
        int32_t error;
    } failures[] = {{Event::Bulk_Out, 153}, {Event::Bulk_In, 152}};
    for (const auto& [transfer, error] : failures) {
        world.fails = nullptr;
        List();
        ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
        device.set_point_counts = 1400;
        device.initialised = false;
        world.log.clear();
        // From the first status on, every status packet fails for good, or every reply.
        world.fails = [transfer, status_sent = false](const Event& event) mutable {
            const bool status = event.kind == Event::Bulk_Out && event.data.at(0) == 0xCF;
            // This latches, so what comes before the first status, such as the calibration, still
            // works. After it, either the status packets alone fail, or every reply does.
            status_sent |= status;
            return status_sent && event.kind == transfer && (status || transfer == Event::Bulk_In);
        };
        List();
        world.fails = nullptr;

        const Trace trace = Take_Exchanges();
        // The order is checked without demanding neighbours, since the repeated statuses stand in
        // between.
        EXPECT_THAT(trace, Has_In_Order({"A8 80", "A1 03", "A7 90 E8", Heater_Off, "A7 89 FE", "A2 0A FF FF"}))
            << error;
        // A4 is the motor's stop.
        EXPECT_THAT(trace, testing::Not(testing::Contains("A4"))) << error;
        EXPECT_THAT(trace, testing::Not(testing::Contains("A2 C2 80 0C"))) << "no back-off from an end not seen";
        EXPECT_EQ(device.Set_Point(), -273.0) << error;
        EXPECT_TRUE(device.Probe_Retracted()) << error;
        EXPECT_FALSE(device.probe_stopped) << error;
        EXPECT_NE(record.Present, 0U) << error;
        EXPECT_EQ(record.Status.Last_Error, error);
    }
}

// Heater and motor need no calibration: a chamber whose calibration memory cannot be read keeps the defaults, and is
// started up all the same.
TEST_F(Chamber, Its_Reset_Starts_It_Up_Although_Its_Calibration_Cannot_Be_Read)
{
    // A calibration page whose reply is lost gives 154, where a status gives 152.
    const struct {
        Event::Kind transfer;
        int32_t error;
    } failures[] = {{Event::Bulk_Out, 153}, {Event::Bulk_In, 154}};
    for (const auto& [transfer, error] : failures) {
        world.fails = nullptr;
        Start();
        ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
        device.set_point_counts = 1400;
        device.initialised = false;
        world.log.clear();
        // The flag follows the last packet sent: it is set by C8 and cleared by the next other
        // packet. So the calibration fails however often it is tried, while the replies to the
        // other commands arrive.
        world.fails = [transfer, reading = false](const Event& event) mutable {
            if (event.kind == Event::Bulk_Out)
                reading = event.data.at(0) == 0xC8;
            return reading && event.kind == transfer;
        };
        List();
        world.fails = nullptr;

        EXPECT_THAT(Take_Exchanges(), Has_In_Order({"A8 80", "A1 03", "A7 90 E8", Heater_Off, "A7 89 FE", "A2 0A FF FF",
                                                    "A7 89 FE", "A2 C2 80 0C"}))
            << error;
        EXPECT_TRUE(device.Probe_Retracted()) << error;
        EXPECT_EQ(device.Set_Point(), -273.0) << error;
        // These are the defaults. The simulated memory holds -40, 200 and 210 with the word 300,
        // so the two cannot be confused.
        EXPECT_THAT(record.Calibration_Temperatures, ElementsAre(-41, 230, 238)) << error;
        EXPECT_EQ(record.Calibration_Word, 325U) << error;
        EXPECT_EQ(record.Status.Last_Error, error);
    }
}

// A lost status says nothing of the probe, which the chamber brings to the retracted end by itself: the retract polls
// on within its bound, and is never stopped short of the end.
TEST_F(Chamber, A_Retract_Polls_Past_A_Lost_Status_And_Is_Never_Stopped)
{
    Start();
    // Counting begins with the packet that starts the retract, so statuses before it are not lost.
    // After it, the given number of status packets fail in a row and the next one is taken.
    const auto lose_statuses = [&](int count) {
        world.fails = [count, running = false, lost = 0](const Event& event) mutable {
            if (event.kind == Event::Bulk_Out && event.Text().ends_with("A2 0A FF FF"))
                running = true;
            return running && event.kind == Event::Bulk_Out && event.data.at(0) == 0xCF && lost++ < count;
        };
    };
    // The limit lies between 15 and 16 losses. With 15 the retract still sees the end, backs off
    // and returns 0; with 16 it gives up with 153 and, not having seen the end, does not back off.
    // The probe is in either way.
    const struct {
        int lost;
        int32_t error;
        bool backs_off;
    } cases[] = {{4, 0, true}, {15, 0, true}, {16, 153, false}};
    for (const auto& [lost, error, backs_off] : cases) {
        world.fails = nullptr;
        ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
        device.polls_per_move = 3;
        world.log.clear();
        lose_statuses(lost);
        EXPECT_EQ(Thermex_77TX_Motor_Retract(), error) << lost;
        world.fails = nullptr;
        const Trace trace = Take_Exchanges();
        EXPECT_THAT(trace, testing::Not(testing::Contains("A4"))) << lost;
        EXPECT_THAT(trace, testing::Contains("A2 C2 80 0C").Times(backs_off ? 1 : 0)) << lost;
        EXPECT_TRUE(device.Probe_Retracted()) << lost;
        EXPECT_FALSE(device.probe_stopped) << lost;
    }

    ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
    // The chamber now never reports that the move is over, so the bound on the polls has to end
    // the call, with 152 instead of a transfer's error. The probe counts as retracted even so,
    // because no stop cut its run short.
    device.polls_per_move = INT_MAX;
    Keep_Only_The_Last_Events();
    EXPECT_EQ(Thermex_77TX_Motor_Retract(), 152) << "at the bound";
    world.fails = nullptr;
    EXPECT_THAT(Take_Exchanges(), testing::Not(testing::Contains("A4"))) << "at the bound";
    EXPECT_TRUE(device.Probe_Retracted());
    device.polls_per_move = 1;
}

// A counted move whose write seems to fail may have been taken, and made again it would take the probe twice as far.
// A run to an end gives the same however often it is sent.
TEST_F(Chamber, A_Counted_Move_Is_Sent_Once_And_A_Run_To_An_End_Until_It_Is_Taken)
{
    Start();
    const int before = device.probe_position;
    // The move's packet fails at every try, so the exact list below shows that there was a single
    // try and no status after it.
    world.fails = [](const Event& event) { return event.kind == Event::Bulk_Out && event.data.at(0) == 0xA2; };
    EXPECT_EQ(Thermex_77TX_Motor_Move(100, 0, 1), 153);
    world.fails = nullptr;
    // 100 steps in this mode are sent in sixteenths: 1600, or 0640, low byte first.
    EXPECT_THAT(Take_Exchanges(), ElementsAre("A7 89 FE", "A2 C2 40 06"));
    EXPECT_EQ(device.probe_position, before);

    ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
    world.log.clear();
    // The failures are counted last in the condition, so other packets do not use them up. Three
    // are lost and the fourth is taken, which gives the four equal packets below.
    world.fails = [failures = 0](const Event& event) mutable {
        return event.kind == Event::Bulk_Out && event.Text().ends_with("A2 0A FF FF") && failures++ < 3;
    };
    EXPECT_EQ(Thermex_77TX_Motor_Retract(), 0);
    EXPECT_THAT(Take_Exchanges(), Has_Run({"A2 0A FF FF", "A2 0A FF FF", "A2 0A FF FF", "A2 0A FF FF", "CF"}));
    EXPECT_TRUE(device.Probe_Retracted());
}

// At the speed set before, a retract still brings the probe in, which is safer than leaving it out, and the call says
// that the speed was not set; it backs off no more. Any other move whose speed cannot be set is not made.
TEST_F(Chamber, A_Retract_Whose_Speed_Cannot_Be_Set_Runs_In_All_The_Same)
{
    // The reset returns nothing itself, so its row reads the error that it leaves in the record.
    const struct {
        const char* what;
        std::function<int32_t()> call;
        bool moves;
    } calls[] = {
        {"the retract", Thermex_77TX_Motor_Retract, true},
        {"the reset",
         [&] {
             List();
             return record.Status.Last_Error;
         },
         true},
        {"the extend", Thermex_77TX_Motor_Extend, false},
    };
    for (const auto& [what, call, moves] : calls) {
        world.fails = nullptr;
        Start();
        // Half way is neither end, so a probe that ran in and one that never moved can be told
        // apart.
        device.probe_position = sim::Stage::Probe_Travel / 2;
        world.log.clear();
        world.fails = [](const Event& event) {
            return event.kind == Event::Bulk_Out && event.Text().ends_with("A7 89 FE");
        };
        EXPECT_EQ(call(), 153) << what;
        world.fails = nullptr;

        const Trace trace = Take_Exchanges();
        EXPECT_THAT(trace, testing::Contains("A7 89 FE")) << what;
        if (moves) {
            EXPECT_THAT(trace, Has_Run({"A7 89 FE", "A2 0A FF FF", "CF", "read"})) << what;
        }
        // For the retract and the reset this is the run alone: a back-off would be a second A2
        // packet.
        EXPECT_THAT(trace, testing::Contains(testing::StartsWith("A2")).Times(moves ? 1 : 0)) << what;
        EXPECT_EQ(device.Probe_Retracted(), moves) << what;
        EXPECT_EQ(device.probe_position == sim::Stage::Probe_Travel / 2, !moves) << what;
        EXPECT_EQ(record.Status.Last_Error, 153) << what;
    }
}

TEST_F(Chamber, Heats_Without_A_Sensor_And_Warns_Only_After_The_Heater_Is_Off)
{
    // Unplugged before the listing, the sensor is sent no line at all, and its absence does not
    // hinder the heater.
    device.sensor.connected = false;
    List();
    const Trace trace = Take_Exchanges();
    EXPECT_THAT(trace, testing::Not(testing::Contains(testing::StartsWith("AA"))));
    EXPECT_THAT(trace, testing::Contains(Error_Box).Times(1));
    // A box waits for the user, so it has to come last. Shown any earlier, it would leave the
    // heater on until somebody answers.
    EXPECT_EQ(trace.back(), Error_Box);

    EXPECT_EQ(Thermex_77TX_Get_Philtec_Config(), 154);
    EXPECT_EQ(Thermex_77TX_Set_Temperature(80), 0);
    EXPECT_EQ(device.Set_Point(), 80.0);
}

TEST_F(Chamber, An_Unknown_Sensor_Marks_It_Absent_Yet_The_Heater_Can_Be_Switched_Off)
{
    Start();
    ASSERT_EQ(Thermex_77TX_Set_Temperature(90), 0);
    device.sensor.answers["/getConfig"] = "modelCode D-Dx HWcode RC100\n";
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Config(), 179);
    // The sensor's answer alone marks the chamber absent. A new set point is then refused with
    // 150, but switching off must not depend on this mark, as the heater is at 90 degrees.
    EXPECT_EQ(record.Present, 0U);
    EXPECT_EQ(Thermex_77TX_Set_Temperature(20), 150);
    EXPECT_EQ(Thermex_77TX_Heater_Off(), 0);
    EXPECT_EQ(device.Set_Point(), -273.0);

    // The heater is on again, at 77 degrees. The reset switches it off although it ends with the
    // sensor's error once more.
    device.set_point_counts = 1400;
    List();
    EXPECT_EQ(device.Set_Point(), -273.0);
    EXPECT_EQ(record.Status.Last_Error, 179);
}

TEST_F(Chamber, Sends_The_Set_Point_With_The_Gains_And_Decodes_The_Replies)
{
    Start();
    device.thermocouple = {.tip = -30.75, .junction = 23.0625, .faults = 4};
    device.duty = 259;
    device.switch_bits = 0x50;
    // Set beforehand, so that the 0 found after the set point shows that it was cleared.
    record.Cleared_By_Set_Point[1] = 1;
    const double kp = 100.5, ki = 0.25, kd = 65.5;
    EXPECT_EQ(Thermex_77TX_Set_KpKiKd(&kp, &ki, &kd), 0);
    EXPECT_EQ(Thermex_77TX_Set_Temperature(150.3), 0);
    // 150.3 degrees are 1693.2 quarters above -273, sent as 1693, or 069D. The gains follow: 100.5
    // times 4 is 402, or 0192; 0.25 times 1000 is 250, or 00FA; 65.5 times 1000 is 65500, or FFDC.
    EXPECT_THAT(Take_Exchanges(), ElementsAre("C0 9D 06 0C 00 92 01 FA 00 DC FF", "read"));
    EXPECT_EQ(record.Command, 0xC0);
    // The set point's reply and the status report one duty in different ways: 259 reads as 25
    // percent here and as 74 from the status below. The two must not share their decoding.
    EXPECT_EQ(record.Heater_Percent, 25U);
    EXPECT_EQ(record.Cleared_By_Set_Point[1], 0);

    EXPECT_EQ(Thermex_77TX_Read_Status(&copy), 0);
    // The chamber holds 150.25, the nearest quarter below, while the record also keeps the 150.3
    // that was asked for.
    EXPECT_THAT((std::array{copy.Temperature, copy.Reference_Temperature, copy.Fault_Bits, copy.Set_Point,
                            copy.Requested_Set_Point}),
                ElementsAre(-30.75, 23.0625, 4, 150.25, 150.3));
    EXPECT_EQ(copy.Heater_Percent, 74U);
    EXPECT_THAT(
        (std::array{copy.Status.Status_Word, copy.Status.Status_Byte, copy.IO.End_Of_Travel, copy.IO.Initialised,
                    copy.IO.Status_Detail_1, copy.IO.Status_Detail_2, copy.IO.Status_Detail_3}),
        ElementsAre(0x50, 0x80, 1, 0x80, 44, 45, 46));
}

// Read as a 12-bit value without a sign, the reference temperature -5.5625 degrees would become 250.4375. It is the
// same converter as the multiplexers', and is signed like theirs.
TEST_F(Chamber, Reads_A_Reference_Temperature_Below_Zero_With_Its_Sign)
{
    Start();
    device.thermocouple = {.tip = -12.25, .junction = -5.5625, .faults = 0};
    EXPECT_EQ(Thermex_77TX_Read_Status(&copy), 0);
    EXPECT_THAT(Take_Exchanges(), ElementsAre("CF", "read"));
    // The twelve bits FA7 are 4007. Less 4096 that is -89, and -89 sixteenths are -5.5625 degrees.
    EXPECT_EQ(copy.Reference_Temperature, -5.5625) << "reply bytes 5 and 4 are FA 70";
    EXPECT_EQ(copy.Temperature, -12.25);
}

TEST_F(Chamber, Values_That_Would_Wrap_Are_Neither_Sent_Nor_Stored)
{
    Start();
    // The set point travels in 16 bits. 16111 degrees are 16384 above -273, which makes 65536
    // quarters, one too many; -273.1 would be negative. Not-a-number is reported as too hot.
    for (const auto& [celsius, error] :
         {std::pair{-273.1, 148}, {-Infinity, 148}, {16111.0, 147}, {Infinity, 147}, {Not_A_Number, 147}})
        EXPECT_EQ(Thermex_77TX_Set_Temperature(celsius), error) << celsius;
    // One gain in each row does not fit: 16384 times 4 and 65.536 times 1000 are both 65536, one
    // more than 16 bits hold, and the other two rows have a negative gain and one that is no
    // number.
    for (const auto& gains : {std::array{16384.0, 1.0, 1.0}, {1, -0.0001, 1}, {1, 1, 65.536}, {1, Not_A_Number, 1}})
        EXPECT_EQ(Thermex_77TX_Set_KpKiKd(&gains[0], &gains[1], &gains[2]), 155);
    EXPECT_EQ(Thermex_77TX_Motor_Move(-1, 0, 1), 157);
    for (const double volts : {Not_A_Number, -Infinity, 1e50}) {
        EXPECT_EQ(Thermex_77TX_Set_Philtec_Offset(volts), 155);
        EXPECT_EQ(Thermex_77TX_Set_Philtec_Vout(volts), 155);
    }
    // One degree below the limit would be -4 quarters. Nothing is written, not even the page that
    // holds no temperatures.
    record.Calibration_Temperatures[2] = -274;
    EXPECT_EQ(Thermex_77TX_Write_Calibration_Data(), 148);
    EXPECT_EQ(Thermex_77TX_Set_KpKiKd(nullptr, nullptr, nullptr), 155);
    EXPECT_EQ(Thermex_77TX_Read_Status(nullptr), 155);
    EXPECT_EQ(Thermex_77TX_Write_To_LCD(0, nullptr), 155);
    EXPECT_THAT(Take_Exchanges(), IsEmpty());
    // The refused values have not reached the record either, so a later set point cannot pick them
    // up.
    EXPECT_EQ(record.Requested_Set_Point, -273.0);
    EXPECT_EQ(record.Kp, 30.0);

    // A bad gain written straight into the record stops a set point, but not the heater's switching off.
    record.Ki = -1;
    EXPECT_EQ(Thermex_77TX_Set_Temperature(50), 155);
    EXPECT_EQ(Thermex_77TX_Heater_Off(), 0);
    // This packet ends before the gains, so the bad one is neither sent nor able to hold up the
    // switching off.
    EXPECT_THAT(Take_Exchanges(), ElementsAre("C0 00 00 0C", "read"));
}

// A call leaves in the record the failure that it returns, a refusal that sent nothing as well. Storing the gains sends
// nothing, so it gives back the last error as the call before left it.
TEST_F(Chamber, A_Refused_Set_Point_Or_Gain_Is_Left_As_The_Last_Error)
{
    Start();
    const std::array good{30.0, 0.07, 0.5};
    const std::array bad{16384.0, 1.0, 1.0};
    const struct {
        const char* what;
        std::function<int32_t()> call;
        int32_t error;
    } refusals[] = {
        {"too cold", [] { return Thermex_77TX_Set_Temperature(-273.1); }, 148},
        {"too hot", [] { return Thermex_77TX_Set_Temperature(16111.0); }, 147},
        {"a gain that does not fit",
         [&] {
             // The bad gain is put in past the checking export and taken out again after the call,
             // so the following rows meet good gains.
             record.Ki = -1;
             const int32_t error = Thermex_77TX_Set_Temperature(50);
             record.Ki = good[1];
             return error;
         },
         155},
        {"gains that do not fit", [&] { return Thermex_77TX_Set_KpKiKd(&bad[0], &bad[1], &bad[2]); }, 155},
        {"no gains", [] { return Thermex_77TX_Set_KpKiKd(nullptr, nullptr, nullptr); }, 155},
    };
    for (const auto& [what, call, error] : refusals) {
        // A good status sets the last error to 0, so the error found after the call is the call's
        // own.
        ASSERT_EQ(Thermex_77TX_Read_Status(&copy), 0);
        EXPECT_EQ(call(), error) << what;
        EXPECT_EQ(record.Status.Last_Error, error) << what;
        // Storing good gains succeeds, yet it returns the refusal of the call before. A caller
        // cannot read this value as a verdict on the gains.
        EXPECT_EQ(Thermex_77TX_Set_KpKiKd(&good[0], &good[1], &good[2]), error) << what;
    }
}

TEST_F(Chamber, A_Status_Gives_The_First_Error_That_It_Reports_With_A_Box)
{
    Start();
    // The lowest error bit wins, and each row drops the one that decided the row before: 7F gives
    // 148, 70 starts at bit 10 with 147, 60 at bit 20 with 146, and 40 gives 180. In 87, neither
    // the top bit nor the lowest three are errors, which leaves bit 08 for the 148.
    for (const auto& [bits, error] : {std::pair{0x7F, 148}, {0x70, 147}, {0x60, 146}, {0x40, 180}, {0x87, 0}}) {
        device.error_bits = static_cast<uint8_t>(bits);
        EXPECT_EQ(Thermex_77TX_Read_Status(&copy), error);
        EXPECT_EQ(copy.Status.Last_Error, error);
        EXPECT_EQ(Take(Event::Message_Box), error != 0 ? Trace{Error_Box} : Trace{});
    }

    device.error_bits = 0x20;
    EXPECT_EQ(Thermex_77TX_Motor_Extend(), 0) << "the probe can still be moved";
    // The run out, the back-off in the other direction (bit 08 of the second byte), and only then
    // the box, so the user's answer does not hold up the motor.
    EXPECT_THAT(Take_Exchanges(), Has_In_Order({"A2 02 FF FF", "A2 CA 80 0C", Error_Box}));
}

TEST_F(Chamber, A_Move_Chooses_Its_Speed_And_Waits_For_The_Motor)
{
    Start();
    // Mode 0 sends whole steps, 10 as 0A; mode 1 sends sixteenths, 11 as 176, or B0. Direction 1
    // sets bit 08. A count too large for the 16 bits is clipped, here to FFE0, instead of wrapping
    // to a short move. Mode 6 needs no count and sends FF FF.
    const struct {
        int32_t steps, direction, mode;
        const char *speed, *move;
    } moves[] = {
        {10, 1, 0, "A7 90 E8", "A2 08 0A"},
        {11, 2, 1, "A7 89 FE", "A2 C2 B0"},
        {INT32_MAX, 0, 2, "A7 89 FE", "A2 02 E0 FF"},
        {0, 0, 6, "A7 90 E8", "A2 00 FF FF"},
    };
    for (const auto& [steps, direction, mode, speed, move] : moves) {
        EXPECT_EQ(Thermex_77TX_Motor_Move(steps, direction, mode), 0);
        // The first status finds the motor still busy and the second finds it done.
        EXPECT_THAT(Take_Exchanges(), ElementsAre(speed, move, "CF", "read", "CF", "read"));
    }

    device.switch_bits = 0xC0;
    EXPECT_EQ(Thermex_77TX_Motor_Move(1, 0, 0), 0);
    // With these switch bits, two more packets follow the move once its wait is over.
    EXPECT_THAT(Take_Exchanges(), Has_Run({"read", "A0", "A0 01"}));
    EXPECT_EQ(Thermex_77TX_Motor_Stop(), 0);
    EXPECT_THAT(Take_Exchanges(), ElementsAre("A4", "CF", "read"));
}

TEST_F(Chamber, No_Poll_Goes_On_For_Ever)
{
    Start();
    device.polls_per_line = INT_MAX;
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Target(), 145);
    EXPECT_THAT(Take(Event::Message_Box), ElementsAre(Error_Box));

    device.polls_per_move = INT_MAX;
    // Used here as a hook and not to fail anything: it returns false. It keeps the log down to the
    // boxes, which would otherwise grow with every poll up to the bound.
    world.fails = [&](const Event&) {
        std::erase_if(world.log, [](const Event& event) { return event.kind != Event::Message_Box; });
        return false;
    };
    EXPECT_EQ(Thermex_77TX_Motor_Retract(), 152);
    EXPECT_THAT(Take(Event::Message_Box), ElementsAre(Error_Box));
}

TEST_F(Chamber, No_Move_Or_Stop_That_Gives_Up_Leaves_The_Motor_Running)
{
    Start();
    // A counted move does not end at a switch as a retract does, so when the driver gives up on
    // it, it has to send the stop.
    const auto move = [] { return Thermex_77TX_Motor_Move(5, 1, 0); };
    Expect_Stop_At_The_Bound(device, move, Error_Box, record.Status);
    Expect_Stop_After_A_Failed_Status(device, move, Error_Box);
    Expect_Stop_After_A_Failed_Status(device, Thermex_77TX_Motor_Extend, Error_Box);
    Expect_A_Lost_Stop_Sent_Again(device, Thermex_77TX_Motor_Stop);
    // The cancel is held to the same rule as the stop: a stop packet that is lost is sent again.
    // The 0 stands for the error code that the helper expects.
    Expect_A_Lost_Stop_Sent_Again(device, [] {
        Cancel_LRN_Waveform_or_Bias();
        return 0;
    });
}

TEST_F(Chamber, Unload_Waits_Neither_For_The_User_Nor_Long_For_A_Stuck_Chamber)
{
    const std::function<void()> troubles[] = {
        [&] { device.sensor.connected = false; },
        [&] { device.polls_per_line = INT_MAX; },
        [&] { device.polls_per_move = INT_MAX; },
        [&] { device.motor_busy_polls = INT_MAX; },
    };
    for (const auto& trouble : troubles) {
        // The trouble of the round before is undone first, since the start and the set point below
        // have to succeed.
        device.sensor.connected = true;
        device.polls_per_line = device.polls_per_move = device.motor_busy_polls = device.sensor_busy_polls = 0;
        Start();
        ASSERT_EQ(Thermex_77TX_Set_Temperature(90), 0);
        trouble();
        // This is the simulated clock, so the 35 seconds allowed below cost the test no real time.
        const auto start = world.now;

        Unload();

        EXPECT_EQ(device.Set_Point(), -273.0);
        EXPECT_LT(world.now - start, 35s);
        EXPECT_THAT(world.Events_Of(Event::Message_Box), IsEmpty());
        // The time alone would not catch polling without pauses, so the number of packets is
        // bounded too.
        EXPECT_LT(world.Events_Of(Event::Bulk_Out).size(), 1000U);
    }
}

TEST_F(Chamber, The_Stop_Of_A_Cancel_Is_Short_And_Silent)
{
    Start();
    // Three troubles at once: the stop has no effect, the motor stays busy for ever, and the
    // status reports an error that would normally bring up a box.
    device.ignores_stop = true;
    device.motor_busy_polls = INT_MAX;
    device.error_bits = 0x20;
    Cancel_LRN_Waveform_or_Bias();
    const Trace trace = Take_Exchanges();
    EXPECT_THAT(trace, SizeIs(testing::Lt(30U)));
    EXPECT_EQ(trace.front(), "A4");
    EXPECT_THAT(trace, testing::Not(testing::Contains(Error_Box)));

    const auto start = world.now;
    // With every reply lost, the repetitions of the link add up, and the cancel still has to
    // return within half a second.
    world.Fail("BULK IN");
    Cancel_LRN_Waveform_or_Bias();
    EXPECT_LT(world.now - start, 500ms);
    // Other commands show a box when the record says "not initialised". The cancel must stay
    // silent in that state too.
    record.IO.Initialised = record.Status.Status_Byte = 0;
    Cancel_LRN_Waveform_or_Bias();
    EXPECT_THAT(Take(Event::Message_Box), IsEmpty());
}

TEST_F(Chamber, Writes_Its_Display_And_Switches_Digital_Reads_Where_The_Firmware_Has_Them)
{
    Start();
    EXPECT_EQ(Thermex_77TX_Write_To_LCD(1, "ABCDEFGHIJ"), 0);
    EXPECT_EQ(Thermex_77TX_Write_To_LCD(0, "Hi"), 0);
    EXPECT_EQ(Thermex_77TX_Set_Philtec_Digital_Reads(0), 0);
    // Anything but 0 switches the digital reads on. Cut down to its low byte, 256 would be 0 and
    // switch them off.
    EXPECT_EQ(Thermex_77TX_Set_Philtec_Digital_Reads(256), 0);
    EXPECT_THAT(Take_Exchanges(),
                ElementsAre("A5 08 C0 00 41 42 43 44 45 46 47 48", "A5 02 80 00 48 69", "AE", "AE 01"));

    // One version lower, the command does not exist: the call returns 1 and sends nothing. The new
    // start is needed for the record to learn the version.
    device.device_version = 1541;
    Start();
    EXPECT_EQ(Thermex_77TX_Set_Philtec_Digital_Reads(0), 1);
    EXPECT_THAT(Take_Exchanges(), IsEmpty());
}

TEST_F(Chamber, Calibration_Survives_Write_And_Read)
{
    Start();
    // All 32 values differ, so blocks that were swapped or shifted would not compare equal after
    // the round trip.
    std::iota(record.Calibration_Block_A, record.Calibration_Block_A + 16, 1);
    std::iota(record.Calibration_Block_B, record.Calibration_Block_B + 16, 101);
    record.Calibration_Temperatures[0] = -41;
    record.Calibration_Word = 0x01020304;
    copy = record;
    EXPECT_EQ(Thermex_77TX_Write_Calibration_Data(), 0);
    // The second page holds the temperatures in quarters above -273: -41 is 928, or 03A0; 200 is
    // 1892, or 0764; 210 is 1932, or 078C. The word comes last, low byte first. The pause before
    // each reply gives the memory its time.
    EXPECT_THAT(Take_Exchanges(), ElementsAre(testing::StartsWith("C9 20 08 00 01 02"), "sleep 20", "read",
                                              "C9 0C 28 00 A0 03 64 07 8C 07 2D 00 04 03 02 01", "sleep 20", "read"));
    // The record is filled again by reading, so the comparisons below test what the chamber stored
    // and not what the record still held.
    Start();
    EXPECT_THAT(record.Calibration_Block_A, testing::ElementsAreArray(copy.Calibration_Block_A));
    EXPECT_THAT(record.Calibration_Block_B, testing::ElementsAreArray(copy.Calibration_Block_B));
    EXPECT_THAT(record.Calibration_Temperatures, ElementsAre(-41, 200, 210));
    EXPECT_EQ(record.Calibration_Word, 0x01020304U);

    device.memory_locked = true;
    EXPECT_EQ(Thermex_77TX_Write_Calibration_Data(), 178);
    // The first page's refusal ends the write; the second page is not sent.
    EXPECT_THAT(Take(Event::Bulk_Out), SizeIs(1));
}

// Without the pages that the listing could not read, the record holds defaults: a write would put zeros over both
// blocks, with only the word that the host came to change set. It is refused until a reset has read both pages.
TEST_F(Chamber, Writes_No_Calibration_That_It_Did_Not_Read)
{
    // Each page is lost in turn, because having read just one of them must not be enough to allow
    // a write.
    for (const uint8_t page : {0x08, 0x28}) {
        SCOPED_TRACE(static_cast<int>(page));
        // A pattern without long runs of equal bytes, so that a write of defaults would show in
        // the comparison with the saved copy.
        std::iota(device.memory.begin(), device.memory.end(), 7);
        const sim::Bytes held = device.memory;
        // The size is looked at before the bytes, as shorter packets pass through here as well.
        world.fails = [page](const Event& event) {
            return event.kind == Event::Bulk_Out && event.data.size() > 2 && event.data[0] == 0xC8 &&
                   event.data[2] == page;
        };
        Start();
        world.fails = nullptr;
        record.Calibration_Temperatures[0] = -40;
        // The refusal carries the error of the read that failed during the start, although this
        // call itself sends nothing.
        EXPECT_EQ(Thermex_77TX_Write_Calibration_Data(), 153);
        EXPECT_EQ(record.Status.Last_Error, 153);
        EXPECT_THAT(Take(Event::Bulk_Out), IsEmpty());
        EXPECT_EQ(device.memory, held);

        Start();
        EXPECT_EQ(Thermex_77TX_Write_Calibration_Data(), 0);
    }
}

TEST_F(Chamber, Speaks_To_Each_Sensor_Model_In_Its_Own_Words)
{
    Start();
    // The start has already sent the sensor lines of its own, which would spoil the exact list at
    // the end.
    device.sensor.lines_received.clear();
    EXPECT_EQ(Thermex_77TX_Set_Philtec_Vout(1.0), 0);
    // After a new output voltage each status waits 200 ms, and the answer is fetched only when the
    // sensor is no longer busy.
    EXPECT_THAT(Take_Exchanges(), Has_Run({"sleep 200", "CF", "read", "sleep 200", "CF", "read", "CB 3C"}));
    EXPECT_EQ(Thermex_77TX_Set_Philtec_Offset(-0.12345), 0);

    // The model read here chooses the words from now on: "/setOffset" in place of "/setOGoffset".
    device.sensor.answers["/getConfig"] = "modelCode dd\n";
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Config(), 0);
    EXPECT_EQ(Thermex_77TX_Set_Philtec_Offset(12), 0);
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Target(), 0);
    EXPECT_EQ(record.Sensor.OG, 12.25);
    // Values are written with three decimals. The 1.0 volt asked for is raised to 2.500, while
    // -0.12345 is only rounded.
    EXPECT_THAT(device.sensor.lines_received, ElementsAre("/setVout volt 2.500", "/setOGoffset volt -0.123",
                                                          "/getConfig", "/setOffset volt 12.000", "/T"));
}

// The status whose replies are all lost is made four times, as the link makes every command.
TEST_F(Chamber, A_Line_Sent_To_The_Sensor_Marks_It_Busy_Until_A_Status_Says_Otherwise)
{
    Start();
    // clang-format off
    const struct {
        std::function<int32_t()> command;
        uint32_t busy;
        Trace sent;
    } lines[] = {
        {Thermex_77TX_Get_Philtec_Config, 64, {"AA 0B 2F 67 65 74 43 6F 6E 66 69 67 0A"}},
        {Thermex_77TX_Get_Philtec_Target, 64, {"AA 03 2F 54 0A"}},
        {Thermex_77TX_Get_Philtec_Cal_Table, 64, {"AA 0C 2F 67 65 74 43 61 6C 20 6F 75 74 0A"}},
        {[] { return Thermex_77TX_Set_Philtec_Offset(0.5); }, 8,
         {"AA 18 2F 73 65 74 4F 47 6F 66 66 73 65 74 20 76 6F 6C 74 20 30 2E 35 30 30 0A"}},
        {[] { return Thermex_77TX_Set_Philtec_Vout(3); }, 8,
         {"AA 14 2F 73 65 74 56 6F 75 74 20 76 6F 6C 74 20 33 2E 30 30 30 0A", "sleep 200"}},
    };
    // clang-format on
    for (const auto& [command, busy, sent] : lines) {
        // The expected list is the line itself, then four tries of the status, then one box. The
        // line is not sent again.
        Trace exchanges = sent;
        for (int tries = 0; tries < 4; ++tries)
            exchanges.insert(exchanges.end(), {"CF", "read"});
        exchanges.push_back(Error_Box);
        world.Fail("BULK IN");
        EXPECT_EQ(command(), 152) << sent.front();
        world.fails = nullptr;
        EXPECT_EQ(Take_Exchanges(), exchanges);
        // Lines that ask for something leave 64 here and lines that set something leave 8. The
        // value stands as long as no status has come back.
        EXPECT_EQ(record.IO.Sensor_Busy, busy) << sent.front();
        EXPECT_EQ(Thermex_77TX_Read_Status(&copy), 0);
        EXPECT_EQ(record.IO.Sensor_Busy, 0U) << sent.front();
        world.log.clear();
    }
}

TEST_F(Chamber, A_Sensor_Answer_Of_Any_Length_Arrives_As_Its_Whole_First_Line)
{
    Start();
    // The lengths lie around the 60-byte pieces. A line of 59 fills one piece with its newline; at
    // 60 the newline is alone in the second piece. The longest comes first and a single character
    // next, so remains of the old text would show.
    for (const size_t length : {254, 1, 59, 60, 61, 118, 119, 120, 179, 240}) {
        std::string line;
        // The letters repeat after 53, not after 60, so a piece fetched twice or out of order
        // would change the text.
        while (line.size() < length)
            line += static_cast<char>('A' + line.size() % 53);
        device.sensor.answers["/getCal"] = line + "\n";
        EXPECT_EQ(Thermex_77TX_Get_Philtec_Cal_Table(), 0);
        EXPECT_EQ(record.IO.Text, line);
    }
    EXPECT_EQ(device.sensor.lines_received.back(), "/getCal out");

    // The line ends at the carriage return, which is not part of the text, and what follows the
    // newline is dropped.
    device.sensor.answers["/getCal"] = "first\r\nsecond\r\n";
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Cal_Table(), 0);
    EXPECT_STREQ(record.IO.Text, "first");

    // Replies to CB are cut to five bytes, while the others are given 64, so that the statuses
    // before them still pass.
    world.tamper = [](const Event&, sim::Bytes& reply) { reply.resize(reply[0] == 0xCB ? 5 : 64); };
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Cal_Table(), 154) << "a piece cut short";
    EXPECT_STREQ(record.IO.Text, "");
}

TEST_F(Chamber, A_Later_Piece_Cut_Short_Fails_The_Answer_Too)
{
    Start();
    device.polls_per_line = 0;
    // With its newline the answer has 101 bytes: one full piece of 60 and one of 41.
    device.sensor.answers["/getCal"] = std::string(100, 'A') + "\n";
    int pieces = 0;
    world.tamper = [&](const Event&, sim::Bytes& reply) {
        // The pieces are counted only for CB replies, so the statuses in between do not shift the
        // count.
        if (!reply.empty() && reply[0] == 0xCB && ++pieces == 2)
            reply.resize(5);
    };
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Cal_Table(), 154);
    // The short piece is not asked for again, and the good 60 characters before it are thrown away
    // with it.
    EXPECT_EQ(pieces, 2);
    EXPECT_STREQ(record.IO.Text, "");
}

TEST_F(Chamber, Sensor_Fields_Are_Clipped_And_Left_Alone_When_The_Answer_Lacks_Them)
{
    Start();
    // The serial number has 20 characters, of which 13 are kept. "fwVer" has no value and "n/a" is
    // no number, so those two fields keep what the start read. The exponent is understood: +1.5e1
    // is 15.
    device.sensor.answers = {{"/getConfig", "serial:  0123456789ABCDEFGHIJ fwVer\n"}, {"/T", "out +1.5e1, OG n/a\n"}};
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Config(), 0);
    EXPECT_EQ(Thermex_77TX_Get_Philtec_Target(), 0);
    EXPECT_STREQ(record.Sensor.Serial_Number, "0123456789ABC");
    EXPECT_STREQ(record.Sensor.Firmware_Version, "3.25");
    EXPECT_EQ(record.Sensor.Out, 15.0);
    EXPECT_EQ(record.Sensor.OG, 61.5);
}

// Shared by the test of the refusals and the test of the failed transfers, so a command added here
// has to pass both.
const std::function<int32_t()> Commands_That_Need_Initialising[] = {
    [] { return Thermex_77TX_Set_Temperature(40); },
    Thermex_77TX_Heater_Off,
    Thermex_77TX_Motor_Extend,
    Thermex_77TX_Motor_Stop,
    [] { return Thermex_77TX_Set_Philtec_Digital_Reads(1); },
    [] { return Thermex_77TX_Write_To_LCD(0, "x"); },
    Thermex_77TX_Get_Philtec_Config,
    Thermex_77TX_Get_Philtec_Target,
    [] { return Thermex_77TX_Set_Philtec_Vout(3); },
};

TEST_F(Chamber, Refuses_Commands_While_Absent_Or_Not_Initialised)
{
    // Loading alone does not look for the chamber, so it counts as absent and the commands give
    // 150 without a box.
    Load();
    for (const auto& command : Commands_That_Need_Initialising)
        EXPECT_EQ(command(), 150);
    EXPECT_THAT(Take_Exchanges(), IsEmpty());

    Start();
    device.initialised = false;
    // The driver learns of the lost initialising only from a status; until then the record would
    // let the commands through.
    Thermex_77TX_Read_Status(&copy);
    world.log.clear();
    for (const auto& command : Commands_That_Need_Initialising) {
        EXPECT_EQ(command(), 177);
        EXPECT_THAT(Take_Exchanges(), ElementsAre("warning : The Thermex 77TX is not initialized."));
    }

    // The stage is refused before the arguments are looked at.
    const std::function<int32_t()> with_arguments_that_cannot_be_sent[] = {
        [] { return Thermex_77TX_Set_Temperature(-300); },
        [] { return Thermex_77TX_Motor_Move(-1, 0, 1); },
        [] { return Thermex_77TX_Set_Philtec_Offset(Not_A_Number); },
    };
    // Once initialised, the chamber would refuse these for their arguments, with 148, 157 and 155.
    // Here 177 comes first.
    for (const auto& command : with_arguments_that_cannot_be_sent) {
        EXPECT_EQ(command(), 177);
        EXPECT_EQ(record.Status.Last_Error, 177);
        EXPECT_THAT(Take_Exchanges(), ElementsAre("warning : The Thermex 77TX is not initialized."));
    }
}

// A set point, a move and a line for the sensor are refused as soon as the record says "not initialised". Any other
// command is refused only once the chamber is open, so a chamber that cannot be opened gives 151 for it, and no box.
TEST_F(Chamber, Is_Refused_As_Not_Initialised_By_The_Export_Before_It_Is_Opened_And_By_The_Command_After)
{
    Start();
    device.initialised = false;
    ASSERT_EQ(Thermex_77TX_Read_Status(&copy), 0);
    // Closed only after the status has put "not initialised" into the record, so each call meets
    // both reasons for a refusal and its error shows which one it checks first.
    device.refuses_to_open = true;
    world.log.clear();
    const struct {
        const char* what;
        std::function<int32_t()> call;
        int32_t error;
    } calls[] = {
        {"set point", [] { return Thermex_77TX_Set_Temperature(40); }, 177},
        {"move", [] { return Thermex_77TX_Motor_Move(5, 0, 1); }, 177},
        {"sensor", Thermex_77TX_Get_Philtec_Target, 177},
        {"stop", Thermex_77TX_Motor_Stop, 151},
        {"display", [] { return Thermex_77TX_Write_To_LCD(0, "x"); }, 151},
        {"digital reads", [] { return Thermex_77TX_Set_Philtec_Digital_Reads(1); }, 151},
    };
    for (const auto& [what, call, error] : calls) {
        EXPECT_EQ(call(), error) << what;
        EXPECT_EQ(record.Status.Last_Error, error) << what;
        EXPECT_EQ(Take_Exchanges(), error == 177 ? Trace{"warning : The Thermex 77TX is not initialized."} : Trace{})
            << what;
    }
}

// What may follow the failed transfer is the stop of a motor that the call set going, tried twice: the link may be
// back.
TEST_F(Chamber, A_Failed_Transfer_Ends_The_Call_With_Its_Own_Code)
{
    // These switch bits make a move send its two extra packets, so the failure of those is covered
    // as well.
    device.switch_bits = 0xC0;
    Start();
    std::vector commands(std::begin(Commands_That_Need_Initialising), std::end(Commands_That_Need_Initialising));
    commands.emplace_back(Thermex_77TX_Write_Calibration_Data);
    commands.emplace_back([&] { return Thermex_77TX_Read_Status(&copy); });

    for (const auto& command : commands) {
        world.fails = nullptr;
        world.log.clear();
        // A run without trouble gives the transfers of this command; the loop then repeats it with
        // the failure set at each of them in turn.
        ASSERT_EQ(command(), 0);
        const std::vector<Event> transfers = world.Events_Of(Event::USB);
        const auto sends = [&](size_t index, uint8_t code) {
            return transfers[index].kind == Event::Bulk_Out && transfers[index].data[0] == code;
        };
        for (size_t failing = 0; failing < transfers.size(); ++failing) {
            const bool write = transfers[failing].kind == Event::Bulk_Out;
            // A reply belongs to the packet just before it. The first transfer is a write, so the
            // index cannot fall below 0.
            const uint8_t code = transfers[write ? failing : failing - 1].data[0];
            // A status of the wait for a move or a stop.
            size_t waited_for = failing;
            // Goes back over statuses and replies to the last other command. If that is a move or
            // a stop, the failed status was part of waiting for the motor, which may still be
            // running.
            while (waited_for > 0 && (transfers[waited_for].kind == Event::Bulk_In || sends(waited_for, 0xCF)))
                --waited_for;
            const bool in_wait = code == 0xCF && (sends(waited_for, 0xA2) || sends(waited_for, 0xA4));
            const size_t stops = sends(failing, 0xA4) ? 1 : in_wait ? 2 : 0;
            world.log.clear();
            world.Fail("BULK", static_cast<int>(failing));
            // 153 is a write that failed, 154 the lost reply to a calibration write or a sensor
            // piece, and 152 any other lost reply.
            EXPECT_EQ(command(), write ? 153 : code == 0xC9 || code == 0xCB ? 154 : 152) << transfers[failing].Text();
            // After the failure come only its repetitions, and the stops where the motor may be running: a write
            // that fails whole is made once more, and so is a command whose reply is lost.
            const std::vector<Event> tried = world.Events_Of(Event::USB);
            ASSERT_GT(tried.size(), failing) << transfers[failing].Text();
            bool stopped = false;
            for (size_t index = failing + 1; index < tried.size(); ++index) {
                const std::string text = tried[index].Text();
                stopped |= text.ends_with(": A4");
                EXPECT_TRUE(text.ends_with(": A4") || text == transfers[failing].Text() ||
                            (!write && text == transfers[failing - 1].Text()))
                    << transfers[failing].Text() << " then " << text;
            }
            EXPECT_EQ(stopped, stops > 0) << transfers[failing].Text();
            // The comparison gives 0 or 1: a box is shown for a failed status and for no other
            // transfer.
            EXPECT_THAT(world.Events_Of(Event::Message_Box), SizeIs(code == 0xCF));
            // The call that was broken off may have left the simulated motor or sensor busy, and
            // the next round would then see other transfers than the recorded ones.
            device.motor_busy_polls = device.sensor_busy_polls = 0;
        }
        device.refuses_to_open = true;
        EXPECT_EQ(command(), 151);
        device.refuses_to_open = false;
    }
    // A failed transfer or a refused opening does not mark the chamber absent, so the calls work
    // again once the link is back.
    EXPECT_NE(record.Present, 0U);
}

} // namespace
} // namespace qmb::test
