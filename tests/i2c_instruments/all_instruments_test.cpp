/*
 * Tests what the instruments on the I2C bus must do together: reset in order, work without one
 * another, keep quiet without a bus, report each failed transfer and protect their stored
 * calibration. The tests select or unload the tester, or call the library directly, and then
 * compare the bus traffic in the world's log. Failures are injected through world.fails, which has
 * to be cleared before a step that is meant to succeed.
 */
#include <functional>

#include "tests/i2c_instruments/instrument_test.h"

namespace qmb::test {
namespace {

using All_Instruments = Instrument_Test;

TEST_F(All_Instruments, UnloadingResetsThemInOrderWithoutIdentifyingTheSourceAgain)
{
    ASSERT_EQ(KVT_Current_Source_Connect_External_Drive(1), 0);
    // Discards what selecting and connecting have written, so that the trace below holds only the
    // writes of unloading.
    Writes();
    Unload();
    const Trace writes = Writes();
    EXPECT_THAT(writes, Has_In_Order({"W D0: 04 C5 00", "W 40: 01 01", "W 42: 01 00", "W D2: 04 C6 FE",
                                      "W D6: 08 CC 04 1E 19 00 00", "W D8: 05 C0 02 00", "W DA: 04 C1 01"}));
    EXPECT_THAT(writes, Not(Contains(testing::StartsWith("W D0: 06 C8"))));
}

TEST_F(All_Instruments, AnAbsentOneDisturbsNoOther)
{
    // Selects the tester again and returns the writes to all addresses but the given one. The run
    // with the instrument present is filtered the same way, so the two traces can be compared.
    const auto others_hear = [&](uint8_t absent) {
        Reselect();
        std::erase_if(world.log, [&](const Event& event) { return event.address == absent; });
        return Writes();
    };
    for (const uint8_t address : {0xD0, 0x40, 0x42, 0xD2, 0xD6, 0xD8, 0xDA}) {
        const Trace undisturbed = others_hear(address);
        // Extracting keeps the instrument itself, and inserting puts the same one back with its
        // state. Without that, the next address would be tested with two instruments missing.
        auto taken = tester.bus.devices.extract(address);
        EXPECT_EQ(others_hear(address), undisturbed) << int{address};
        tester.bus.devices.insert(std::move(taken));
    }
}

TEST_F(All_Instruments, ATesterWithoutABusSendsNothing)
{
    // The fixture's tester has to go first, so that selecting finds the new one.
    tester.plugged_in = false;
    Plug_Tester(0xFE66, 1);
    Select();

    ME_Thin_Film_Fixture_Record record{.Command = 176};
    EXPECT_EQ(LCR(-64), 80);
    EXPECT_EQ(Source(200), 80);
    EXPECT_EQ(KVT_Current_Source_Connect_Internal_Drive(1), 80);
    EXPECT_EQ(ME_Thin_Film_Test_Fixture(&record), 80U);
    EXPECT_EQ(Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(0x700010), 80U);
    EXPECT_NE(KVT_8876_Read_Status(nullptr), 0);
    EXPECT_NE(KVT_5532_Set_XC_Ena(1), 0);
    // These two report success with a nonzero result, so 0 and false are their refusals.
    EXPECT_EQ(KLNS_Connector_Set_Switch(1), 0U);
    EXPECT_FALSE(KLNS_Selector_Set_Sensor(198, -2));
    EXPECT_THAT(Traffic(), IsEmpty());
}

// Runs each call once without failures to count its transfers, then once more for each transfer
// with that one failing. A call with 3 transfers runs 4 times.
TEST_F(All_Instruments, NoFailedTransferPassesForSuccess)
{
    KVT_5521_LCR_Record& lcr = *Get_KVT_5521_LCR();
    lcr.Start_Frequency = 1000;
    lcr.Increment_Frequency = 100;
    lcr.Increments = 1;
    const auto fixture_command = [](uint8_t command) {
        ME_Thin_Film_Fixture_Record record{.Command = command};
        return ME_Thin_Film_Test_Fixture(&record);
    };
    int32_t status = 0;

    // Each entry returns 0 for success, so the calls that report it the other way round are
    // inverted here.
    const std::function<int32_t()> calls[] = {
        [] { return LCR(-64); },
        [] { return LCR(-55); },
        [] { return LCR(-33); },
        [] { return LCR(-29); },
        [] { return LCR(-22); },
        [] { return LCR(-17); },
        [] { return LCR(-34); },
        [&] {
            // Put back before every run, so that each run measures the same point and the
            // transfers match the ones counted.
            lcr.Point_Index = 0;
            return LCR(-31);
        },
        [] { return KVT_5532_Read_Calibration(nullptr); },
        [] { return KVT_5532_Write_Calibration(nullptr); },
        [] { return KVT_5532_Read_ADC(nullptr); },
        [] { return KVT_5532_Read_Frequency_Counter(nullptr); },
        [] { return KVT_8876_Read_Calibration(nullptr); },
        [] { return KVT_8876_Write_Calibration(); },
        [] { return Source(200); },
        [] { return Source(188); },
        [] { return Source(194); },
        [&] { return fixture_command(178); },
        [&] { return fixture_command(200); },
        [] { return KLNS_Connector_Set_Switch(1) == 0; },
        [] { return !KLNS_Selector_Set_Sensor(199, -2); },
        [&] { return !KLNS_Selector_Read_Status(&status); },
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(&call - calls);
        world.fails = nullptr;
        world.log.clear();
        ASSERT_EQ(call(), 0);
        const size_t transfers = Take(Event::I2C).size();
        // A piece of a memory is read again from its own address, so the failure has to last to be seen.
        for (size_t k = 0; k < transfers; ++k) {
            // Lets k transfers pass, remembers the text of the next one, and from then on fails
            // every transfer with that text. With k = 2, the third is the first to fail. Counting
            // stops once a text is held, so a repeat of the failed transfer fails too, while a
            // different one still passes.
            world.fails = [k, seen = size_t{0}, text = std::string()](const Event& event) mutable {
                if ((event.kind & Event::I2C) == 0)
                    return false;
                if (text.empty() && seen++ == k)
                    text = event.Text();
                return !text.empty() && event.Text() == text;
            };
            EXPECT_NE(call(), 0) << "transfer " << k;
        }
    }
}

// When the reset cannot read an instrument's calibration, its record keeps the defaults: a write from it would put
// "Not Attached" and zero words over the instrument's own name, revision and calibration. It is refused with the
// instrument's write code until the calibration has been read.
TEST_F(All_Instruments, NoCalibrationIsWrittenThatWasNotReadFromTheInstrument)
{
    const struct {
        const char* what;
        const char* read_request;
        sim::Bytes& memory;
        std::function<int32_t()> write;
        std::function<int32_t()> read;
        int32_t refusal;
    } rows[] = {
        {"the LCR meter", "W D6: 06 C8", meter.memory, [] { return LCR(-55); }, [] { return LCR(-64); }, 113},
        {"the matrix board", "W D8: 06 C8", board.memory, KVT_8876_Write_Calibration,
         [] { return KVT_8876_Read_Calibration(nullptr); }, 167},
    };
    for (const auto& row : rows) {
        // The memory is a reference to the instrument's own, so a copy is needed to compare with
        // after the writes.
        SCOPED_TRACE(row.what);
        const sim::Bytes held = row.memory;
        // The failure lasts only for the reset and is lifted before the write, so the refusal can
        // come only from the record that was never read and not from a failing bus.
        world.Fail(row.read_request);
        Reselect();
        world.fails = nullptr;
        EXPECT_EQ(row.write(), row.refusal);
        EXPECT_EQ(row.memory, held);

        // A successful read lifts the refusal. The record now holds the instrument's own values,
        // so writing it back must leave the memory as it was.
        ASSERT_EQ(row.read(), 0);
        EXPECT_EQ(row.write(), 0);
        EXPECT_EQ(row.memory, held);
    }
}

} // namespace
} // namespace qmb::test
