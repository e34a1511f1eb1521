/*
 * Drives the ZELK II temperature control and checks the bytes on the wire, the status decoded from
 * the reply and the error codes. Setting the gains only stores them; they travel with the next set
 * point. A status record also carries values kept by the driver, such as the requested set point.
 * Sensor text goes out and comes back through the caller's own record.
 */
#include <array>
#include <cstring>

#include "accessories/usb_instruments/zelk_ii.h"
#include "simulator/instruments/usb_thermal_controls.h"
#include "tests/usb_instruments/usb_instrument_test.h"

namespace qmb::test {
namespace {

class ZELK_II : public Usb_Instrument_Test {
protected:
    ZELK_II_Record copy{};
    sim::ZELK_II& device = world.Plug<sim::ZELK_II>();
};

TEST_F(ZELK_II, Sends_The_Set_Point_With_The_Gains_And_Decodes_Its_Status)
{
    Start();
    device.thermocouple = {.tip = 25.0, .junction = 19.5, .faults = 1};
    device.duty = 259;
    // Kp goes out in quarters and the other two gains in thousandths, so both packets below end
    // with 402 (01 92), 250 (00 FA) and 65500 (FF DC).
    EXPECT_EQ(ZELK_II_Set_KpKiKd(100.5, 0.25, 65.5), 0);
    EXPECT_EQ(ZELK_II_Set_Temperature(25), 0);
    // -10.3 * 4 is -41.2, cut to -41 (FF D7), so the set point reads back as -10.25 while the
    // requested one stays -10.3.
    EXPECT_EQ(ZELK_II_Set_Temperature(-10.3), 0);
    // Filled with EE so that bytes the read leaves unwritten would show, as in Reserved_320.
    std::memset(&copy, 0xEE, sizeof copy);
    EXPECT_EQ(ZELK_II_Read_Status(&copy), 0);

    EXPECT_THAT(Take_Exchanges(), ElementsAre("C0 00 64 00 0C 01 92 00 FA FF DC", "read",
                                              "C0 FF D7 00 0C 01 92 00 FA FF DC", "read", "CF", "sleep 10", "read"));
    EXPECT_THAT((std::array{copy.Temperature, copy.Reference_Temperature, copy.Fault_Bits, copy.Set_Point,
                            copy.Requested_Set_Point, copy.Temperature_Limit}),
                ElementsAre(25.0, 19.5, 1, -10.25, -10.3, 99.0));
    EXPECT_THAT((std::array{copy.Status_Word, copy.Status_Byte, copy.Heater_Percent}), ElementsAre(0x1234, 0x56, 74));
    EXPECT_THAT(copy.Reserved_320, testing::Each(0));
}

// Read as a 12-bit value without a sign, the reference temperature -5.5625 degrees would become 250.4375. It is the
// same converter as the multiplexers', and is signed like theirs.
TEST_F(ZELK_II, Reads_A_Reference_Temperature_Below_Zero_With_Its_Sign)
{
    Start();
    // -5.5625 * 16 is -89, which is FA7 in 12 bits; the four bits below it are 0.
    device.thermocouple = {.tip = -12.25, .junction = -5.5625, .faults = 0};
    EXPECT_EQ(ZELK_II_Read_Status(&copy), 0);
    EXPECT_THAT(Take_Exchanges(), ElementsAre("CF", "sleep 10", "read"));
    EXPECT_EQ(copy.Reference_Temperature, -5.5625) << "reply bytes 6 and 7 are FA 70";
    EXPECT_EQ(copy.Temperature, -12.25);
}

TEST_F(ZELK_II, Values_That_Would_Wrap_Are_Neither_Sent_Nor_Stored)
{
    Start();
    // In quarter degrees the first is -32769 and the second 32768, each one step outside a signed
    // 16-bit word. The Kd of 66 below would be 66000 thousandths, above 65535.
    for (const double celsius : {-8192.25, 8192.0, Not_A_Number})
        EXPECT_EQ(ZELK_II_Set_Temperature(celsius), 103) << celsius;
    EXPECT_EQ(ZELK_II_Set_KpKiKd(1, 1, 66), 103);
    EXPECT_EQ(ZELK_II_Read_Status(nullptr), 103);
    EXPECT_THAT(Take_Exchanges(), IsEmpty());

    EXPECT_EQ(ZELK_II_Read_Status(&copy), 0);
    EXPECT_EQ(copy.Requested_Set_Point, -273.0);
    EXPECT_EQ(copy.Kp, 30.0);
}

// Every set point whose quarter degrees fit the word is sent, truncated: one below -273 degrees switches the heater
// off.
TEST_F(ZELK_II, Set_Points_Below_The_Heaters_Off_Level_Are_Sent)
{
    Start();
    const auto sent_for = [this](double celsius) {
        Take_Exchanges();
        EXPECT_EQ(ZELK_II_Set_Temperature(celsius), 0);
        const Trace exchanges = Take_Exchanges();
        return exchanges.empty() ? std::string() : exchanges.front().substr(0, 8);
    };
    // -8192.2 gives -32768.8, which truncates to the lowest word, 80 00, and is still accepted,
    // whereas -8192.25 is refused.
    for (const auto& [celsius, bytes] : {std::pair{-273.0, "C0 FB BC"},
                                         {-273.1, "C0 FB BC"},
                                         {-300.0, "C0 FB 50"},
                                         {-8192.0, "C0 80 00"},
                                         {-8192.2, "C0 80 00"}}) {
        EXPECT_EQ(sent_for(celsius), bytes) << celsius;
        EXPECT_EQ(ZELK_II_Read_Status(&copy), 0);
        EXPECT_EQ(copy.Requested_Set_Point, celsius);
    }
}

TEST_F(ZELK_II, A_Failed_Exchange_Is_An_Error_But_Its_Absence_Is_Not)
{
    Start();
    const auto outcomes = [&] { return std::array{ZELK_II_Set_Temperature(30), ZELK_II_Read_Status(&copy)}; };
    const Driver_Error_Record& last_error = *Get_Driver_Error(0);
    // Changed after the reset has read a status, so the 25.0 at the end shows that failed reads
    // hand out the last good temperature.
    device.thermocouple.tip = 99;
    world.Fail("BULK IN");
    EXPECT_THAT(outcomes(), ElementsAre(106, 106));
    world.Fail("BULK OUT");
    EXPECT_THAT(outcomes(), ElementsAre(107, 107));
    device.refuses_to_open = true;
    EXPECT_THAT(outcomes(), ElementsAre(105, 105));
    device.plugged_in = false;
    EXPECT_THAT(outcomes(), ElementsAre(0, 0));
    EXPECT_EQ(copy.Temperature, 25.0);
    EXPECT_EQ(last_error.Code, 105);
}

TEST_F(ZELK_II, Relays_Sensor_Text_Clipped_To_Its_Area)
{
    Start();
    std::strcpy(copy.Sensor_Text, "/T");
    // The answer is fetched 60 bytes (3C) at a time, from offsets 0, 60, 120 and so on. Of its 250
    // letters 199 are kept, 150 a's and 49 b's, and a terminating zero follows them.
    device.sensor.answers["/T"] = std::string(150, 'a') + std::string(100, 'b') + "\n";
    EXPECT_EQ(Run_ZELK_II_Command(copy, ZELK_Command::Send_Sensor_Text), 0);
    EXPECT_EQ(Run_ZELK_II_Command(copy, ZELK_Command::Fetch_Sensor_Text), 0);
    EXPECT_THAT(Take_Exchanges(), Has_Run({"CA 03 2F 54 0A", "sleep 150", "CB 3C", "sleep 10", "read", "CB 3C 00 3C",
                                           "sleep 10", "read", "CB 3C 00 78"}));
    EXPECT_EQ(copy.Sensor_Text, std::string(150, 'a') + std::string(49, 'b'));

    device.sensor.answer.clear();
    EXPECT_EQ(Run_ZELK_II_Command(copy, ZELK_Command::Fetch_Sensor_Text), 108);
    EXPECT_STREQ(copy.Sensor_Text, "");
}

// The whole line goes out, as far as the pipe's packet carries it.
TEST_F(ZELK_II, Sends_The_Whole_Sensor_Line)
{
    Start();
    // 61 letters and the line feed make the length 62 (3E); with the two bytes before them the
    // packet is 64 long. One letter more gives 107 before anything is sent.
    const std::string longest(61, 'a');
    std::strcpy(copy.Sensor_Text, longest.c_str());
    EXPECT_EQ(Run_ZELK_II_Command(copy, ZELK_Command::Send_Sensor_Text), 0);
    std::string frame = "CA 3E";
    for (size_t k = 0; k < longest.size(); ++k)
        frame += " 61";
    EXPECT_THAT(Take_Exchanges(), ElementsAre(frame + " 0A", "sleep 150"));

    std::strcpy(copy.Sensor_Text, (longest + 'a').c_str());
    EXPECT_EQ(Run_ZELK_II_Command(copy, ZELK_Command::Send_Sensor_Text), 107);
    EXPECT_THAT(Take_Exchanges(), IsEmpty());
}

} // namespace
} // namespace qmb::test
