/*
 * Checks the film fixture, the connector and selector boards and two identity memories through the
 * frames they receive and the contents they end up with. Fixture() passes a record owned by the
 * test, and the driver leaves its results there; the board functions take plain arguments instead.
 * Fixture() and the EEPROM loaders return 0 for success, while the KLNS functions return 0 or
 * false for a refusal.
 */
#include "common/error.h"
#include "tests/i2c_instruments/instrument_test.h"

namespace qmb::test {
namespace {

using namespace std::string_literals;

class Fixtures : public Instrument_Test {
protected:
    uint32_t Fixture(uint8_t command)
    {
        record.Command = command;
        return ME_Thin_Film_Test_Fixture(&record);
    }

    static std::string Contents(const sim::I2C_EEPROM& eeprom, size_t length)
    {
        const sim::Bytes bytes = eeprom.Load(0, length);
        return {bytes.begin(), bytes.end()};
    }

    ME_Thin_Film_Fixture_Record record{};
};

TEST_F(Fixtures, ResetPutsEverySwitchAtRest)
{
    Reselect();
    EXPECT_THAT(Take_At({0x40, 0xA6, 0x42, 0xD2}),
                ElementsAre("W 40: 01 01", "W 40: 03 00", "W A6: 00 00", "W 40: 01 00", "W 40: 01 02", "W 40: 01 00",
                            "W 40: 01 01", "W 42: 01 00", "W 42: 03 00", "W D2: 04 C6 FE", "W D2: 04 C7 FD"));
}

TEST_F(Fixtures, TheFixtureSwitchesItsPathAndReportsFailures)
{
    EXPECT_EQ(Fixture(177), 0U);
    EXPECT_EQ(fixture.Pins(), 2);
    EXPECT_EQ(Fixture(179), 86U);
    EXPECT_EQ(ME_Thin_Film_Test_Fixture(nullptr), 86U);
    world.Fail("W 40: 01 01");
    // The path is opened with 01 00 before the new switch is closed, so a failure of the second
    // write leaves no pin set, although 177 had left the pins at 2.
    EXPECT_EQ(Fixture(176), 52U);
    EXPECT_EQ(fixture.Pins(), 0);
    world.Fail("R A6");
    EXPECT_EQ(Fixture(200), 53U);

    tester.bus.devices.clear();
    for (const uint8_t command : {176, 177, 200, 201, 178})
        EXPECT_EQ(Fixture(command), 88U);
    EXPECT_EQ(Last_Driver_Error, 88);
    EXPECT_EQ(record.Identity, 255U);
    EXPECT_STREQ(record.Part_Number, "MEQDJIG-000     ");
    EXPECT_STREQ(record.Board_Number, "QDJB-000        ");
    EXPECT_THAT(record.Words, ElementsAre(10'000'000, 0, 10'000'000, 0));
}

TEST_F(Fixtures, IdentitiesAreWrittenAndSurviveReadWriteRead)
{
    ASSERT_EQ(Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(0x800020), 0U);
    // The identity takes 8 + 16 + 16 = 40 bytes; the 41st must still read 0xFF, which shows that
    // nothing was written past the end. The s suffix keeps the zero bytes, at which a plain C
    // string would stop.
    EXPECT_EQ(Contents(connector_memory, 41), "\3\0\0\x31\3\0\0\0KLNSCB-583/C    KLNS CB Rev C   \xFF"s);

    const std::string identity =
        "\1\1\0\xB0MEJIG-001       JX-417          \x80\x96\x98\0\0\0\0\0\x80\x96\x98\0\0\0\0\0\xFF"s;
    ASSERT_EQ(Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(0x700010), 0U);
    EXPECT_EQ(Contents(fixture_memory, 53), identity);

    std::ranges::fill(record.Board_Number, 'x');
    ASSERT_EQ(Fixture(200), 0U);
    EXPECT_EQ(record.Identity, 0xB0000101);
    EXPECT_STREQ(record.Board_Number, "JX-417          ");
    fixture_memory.Store(0, sim::Bytes(52));
    ASSERT_EQ(Fixture(201), 0U);
    EXPECT_EQ(Contents(fixture_memory, 53), identity);
}

TEST_F(Fixtures, TheKLNSBoardsTakeOnlyWhatTheyKnow)
{
    EXPECT_EQ(KLNS_Connector_Set_Switch(5), 0U);
    EXPECT_FALSE(KLNS_Selector_Set_Sensor(198, -4));
    EXPECT_FALSE(KLNS_Selector_Set_Sensor(197, -2));
    EXPECT_FALSE(KLNS_Selector_Read_Status(nullptr));
    EXPECT_THAT(Traffic(), IsEmpty());

    int32_t status = 0;
    EXPECT_EQ(KLNS_Connector_Set_Switch(4), 1U);
    // The level goes out as a signed byte: -9 is 256 - 9 = 247 = 0xF7, and 198 is the opcode 0xC6.
    EXPECT_TRUE(KLNS_Selector_Set_Sensor(198, -9));
    EXPECT_TRUE(KLNS_Selector_Set_Sensor(199, -5));
    EXPECT_TRUE(KLNS_Selector_Read_Status(&status));
    EXPECT_EQ(status, -9);
    EXPECT_THAT(Traffic(), ElementsAre("P 42", "W 42: 01 04", "W D2: 04 C6 F7", "W D2: 04 C7 FB", "P D2", "W D2: 03 C5",
                                       "R D2 [4]"));
}

} // namespace
} // namespace qmb::test
