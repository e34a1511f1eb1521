/*
 * Checks the accessory bus from the host's side: scanning, describing addresses, moving packets,
 * the set-up during selection and the plain vendor requests. The tests compare exact transfer
 * texts, where P is a probe, W a write, R a read, and IN and OUT are USB requests. Calls that must
 * be refused are followed by a check that the log stayed empty.
 */
#include <array>

#include "accessories/bus/smart_accessory.h"
#include "tests/amplifiers/amplifier_test.h"

namespace qmb::test {
namespace {

using Bus = Amplifier_Test;

TEST_F(Bus, Scan_Marks_What_Answers_And_Returns_The_Last_Probe)
{
    tester->bus.Attach<sim::IO_Expander>(0xFE);
    Select();
    std::array<uint32_t, 128> found{}, expected{};
    // The filler 9 shows that the scan writes every entry, also those of silent addresses. An
    // entry's index is half its address: 0xFE lands in 127, the last one, and since that device
    // answers, the scan returns 1.
    found.fill(9);
    expected[0xA2 / 2] = expected[0xFE / 2] = 1;
    EXPECT_EQ(Scan_I2C_Bus(found.data()), 1U);
    EXPECT_EQ(found, expected);

    Start_With(0xFE66, 0);
    Select();
    EXPECT_EQ(Scan_I2C_Bus(found.data()), 0U);
    EXPECT_THAT(found, Each(0U));
    EXPECT_EQ(Read_I2C_Accessory(Identity_Query(0xD6)).error, 80);
    EXPECT_EQ(Write_I2C_Accessory({0xD6, 0xC0, {}}), 80);
    EXPECT_THAT(Take(Everything), IsEmpty());
}

TEST_F(Bus, Addresses_Have_Their_Descriptions)
{
    const std::pair<uint32_t, const char*> rows[] = {
        {32, "FlxDac DAC 0"}, {56, "Unknown"}, {144, "FlxDac ADC  "}, {230, "HVI Bus/FlxDGbl"}, {256 + 32, "Unknown"}};
    // The last row, 288, would become 32 if the address were cut to eight bits; it has to stay
    // unknown. The buffer of 16 just holds the longest text here, 15 characters and the closing
    // zero.
    for (const auto& [address, text] : rows) {
        char description[16];
        EXPECT_EQ(Get_I2C_Accessory_Description(address, description), 0);
        EXPECT_STREQ(description, text);
    }
}

TEST_F(Bus, Packets_And_Blocks_Travel_In_Pieces_Of_32_Bytes)
{
    auto& device = path->Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
    Select();

    const I2C_Accessory_Reply reply = Read_I2C_Accessory(Memory_Query(0x4E, 40, 0x10));
    // The first byte of a packet counts the whole packet, address included. The 40 bytes are asked
    // for as 32 from 0x10 and 8 from 0x30, and each reply carries 4 bytes more than its data, so
    // the raw size is 36 + 12 = 48.
    EXPECT_THAT(Take(Event::I2C | Event::Sleep), ElementsAre("W 4E: 06 C8 20 00 10", "sleep 20", "R 4E [36]",
                                                             "W 4E: 06 C8 08 00 30", "sleep 20", "R 4E [12]"));
    EXPECT_EQ(reply.data, sim::Bytes(device.memory.begin() + 0x10, device.memory.begin() + 0x38));
    EXPECT_EQ(reply.raw.size(), 48U);

    EXPECT_EQ(Write_I2C_Accessory(0x4E, 0x12F0, sim::Bytes(33, 0xAB)), 0);
    EXPECT_THAT(Take(Writes_And_Waits), ElementsAre("W 4E: 26 C9 20 12 F0 " + sim::Hex(sim::Bytes(32, 0xAB)),
                                                    "sleep 150", "W 4E: 07 C9 01 13 10 AB", "sleep 150"));

    // The first piece arrives, but the loss of the second makes the whole read fail. A lost answer
    // gives 53, a lost request 52.
    world.Fail("R 4E [12]");
    EXPECT_EQ(Read_I2C_Accessory(Memory_Query(0x4E, 40)).error, 53);
    world.Fail("W 4E");
    EXPECT_EQ(Read_I2C_Accessory(Memory_Query(0x4E, 40)).error, 52);
}

TEST_F(Bus, Selection_Powers_The_Bus_And_Sets_Its_Devices_Up_In_Order)
{
    tester->bus.Attach<sim::IO_Expander>(0x46);
    tester->bus.Attach<sim::IO_Expander>(0xB0);
    path->Add<Amplifier_Board>();
    path->Add<sim::External_200V_Amplifier>();
    tester->Fit<sim::Field_Board>();
    List();
    // List and Assign_Tester_Index are called one by one because Select() would leave the log
    // empty, and the selection itself is what is checked here.
    Assign_Tester_Index(0, 0);

    const Trace trace = Take(Everything);
    EXPECT_THAT(trace, Has_Run({"P 46", "W 46: 03 7F", "W 46: 01 7F", "sleep 100", "P 48", "W 48: 06 00", "W 48: 07 FF",
                                "P E6", "W E6: 04", "OUT 25 0000 0001", "OUT 25 0000 0002"}));
    // In between, the boards are asked over the bus whether their routes are open.
    EXPECT_THAT(trace, Has_In_Order({"W E6: 04", "W A4: 00 04", "W 48: 01", "R 48 [1]", "P D4"}));
    EXPECT_THAT(trace, Has_Run({"OUT 25 0000 0002", "P D4", "P 4A", "W 4A: 01 7F", "W 4A: 03 40", "sleep 200"}));
    EXPECT_THAT(trace, Has_In_Order({"W 4A: 03 40", "W 20: 30 80 00", "W 30: 03 F9", "W 30: 01 FF", "W 30: 01 FB",
                                     "W 90: 01 00 20", "W 30: 01 FF", "W E4: 30 80 00", "P B0"}));
    EXPECT_THAT(trace, Has_Run({"P B0", "sleep 20", "W B0: 04 B0 08", "sleep 20", "R B0 [12]", "OUT 25 0000 0001"}));

    Start_With(0xFE64, 0);
    List();
    Assign_Tester_Index(0, 0);
    EXPECT_THAT(Take(Writes_And_Waits), Has_Run({"W 4E: 04 D1 01", "sleep 100"}));
}

TEST_F(Bus, Digital_Lines_Are_Plain_Vendor_Requests)
{
    tester->on_in[0x2D] = [](sim::Setup_Packet, size_t) { return sim::Bytes{0xA5}; };
    Select();
    uint32_t inputs = 0;
    EXPECT_EQ(VSTIK_Read_From_DIO(&inputs), 0U);
    EXPECT_EQ(inputs, 0xA5U);
    EXPECT_EQ(VSTIK_Write_To_DIO(0x2C, 0x1234), 1U);
    // 0x12B is refused without a transfer instead of being cut to 0x2B, which is why the USB trace
    // has no OUT for it.
    EXPECT_EQ(VSTIK_Write_To_DIO(0x12B, 1), 0U);
    EXPECT_THAT(Take(Event::USB), ElementsAre("IN 2D 0000 0000 [1]", "OUT 2C 1234 0000"));
    world.Fail("OUT 2B");
    EXPECT_EQ(VSTIK_Write_To_DIO(0x2B, 1), 0U);
}

TEST_F(Bus, Null_Pointers_Are_Refused)
{
    Select();
    EXPECT_EQ(Scan_I2C_Bus(nullptr), 0U);
    EXPECT_EQ(Get_I2C_Accessory_Description(32, nullptr), 22);
    EXPECT_EQ(Read_Tester_Internal_HVA_Parameters(nullptr), 22);
    EXPECT_EQ(Read_Tester_Internal_Amplifier_Index(nullptr), 0U);
    EXPECT_EQ(VSTIK_Read_From_DIO(nullptr), 0U);
    EXPECT_FALSE(Read_Voltage_on_I2C_DAC(nullptr, 0));
    // Whatever a function returns for a null pointer, 22 or 0 or false, it decides before anything
    // is sent.
    EXPECT_THAT(Take(Everything), IsEmpty());
}

} // namespace
} // namespace qmb::test
