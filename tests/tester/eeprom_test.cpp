/*
 * Checks the driver calls that keep texts and calibration values in a tester's EEPROM, by
 * comparing the bytes in the simulated memory with what the calls were given. A test selects a
 * tester through Memory, gets a reference to its simulated EEPROM, and stores bytes before a call
 * or loads them after it. Product and version decide where a record lies and how it is reached. A
 * refused or failed access gives 52, except that Retrieve_Cref gives 0. The event log tells a
 * refusal, which sends nothing, from a transfer that failed.
 */
#include <array>

#include "hardware_settings.h"
#include "tester/calibration.h"
#include "tests/support/driver_test.h"

namespace qmb::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// A view with an explicit length keeps embedded zero bytes; one made from a plain char array ends
// at the first zero.
sim::Bytes Ascii(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The reference that Select_Tester returns belongs to a tester of the current world. The next
// selection empties that world, so a test must finish with one memory before it asks for another.
class Memory : public Driver_Test {
protected:
    sim::I2C_EEPROM& Select_Tester(uint16_t product, uint16_t version)
    {
        Start_Afresh();
        tester = &Plug_Tester(product, version);
        Select();
        return tester->eeprom;
    }

    // One product in two versions, so that a test which uses both sees only the layout change.
    sim::I2C_EEPROM& Old_Layout() { return Select_Tester(0xFE6C, 5); }
    sim::I2C_EEPROM& New_Layout() { return Select_Tester(0xFE6C, 7); }

    sim::Tester* tester = nullptr;
    // Filled in advance with 31 characters, so that a test can tell a buffer left alone, which
    // still starts with '0', from one that was cleared.
    char text[QMB_TEXT_SIZE] = "0123456789abcdefghijklmnopqrstu";
};

TEST_F(Memory, EveryTextRoundTripsAtItsAddress)
{
    // The lambdas bind the guard, which gives the hardware ID calls the same signature as the
    // other records.
    const struct {
        int32_t (*write)(const char*);
        int32_t (*read)(char*);
        size_t old_address;
        size_t new_address;
    } records[] = {
        {[](const char* id) { return Write_Tester_Hardware_ID(id, Hardware_ID_Guard); },
         [](char* id) { return Read_Tester_Hardware_ID(id, Hardware_ID_Guard); }, 0x100, 0x1E00},
        {Write_Tester_Customer_ID, Read_Tester_Customer_ID, 0x120, 0x1E20},
        {Write_Tester_Serial_Number, Read_Tester_Serial_Number, 0x140, 0x1E40},
        {Write_Tester_Interface_Board_Number, Read_Tester_Interface_Board_Number, 0x160, 0x1E60},
        {Write_Tester_USB_Board_Number, Read_Tester_USB_Board_Number, 0x180, 0x1E80},
        {Write_Tester_General_Information, Read_Tester_General_Information, 0x1E0, 0x1EC0},
    };
    const struct {
        uint16_t product;
        uint16_t version;
        bool new_layout;
    } models[] = {{0xFE6C, 5, false}, {0xFE6C, 7, true}, {0xFE6A, 0, false}, {0xFE66, 2, false}};

    for (const auto& model : models) {
        const sim::I2C_EEPROM& eeprom = Select_Tester(model.product, model.version);
        char filler = 'a';
        for (const auto& record : records) {
            SCOPED_TRACE(testing::Message() << std::hex << model.product << " at " << record.old_address);
            // Fills all 32 bytes of the record and leaves no room for a terminator. The letter
            // changes from record to record, 'a' to 'f', so text that came from another record's
            // address would show.
            const std::string unterminated(32, filler++);
            EXPECT_EQ(record.write(unterminated.data()), 0);
            EXPECT_EQ(eeprom.Load(model.new_layout ? record.new_address : record.old_address, 32), Ascii(unterminated));
            EXPECT_EQ(record.read(text), 0);
            // The last of the 32 characters gives way to the terminator, so 31 come back.
            EXPECT_EQ(text, unterminated.substr(0, 31));
        }
    }
}

TEST_F(Memory, AWrongGuardTouchesNothing)
{
    New_Layout();
    // One flipped bit is enough for a refusal. The log is already empty after the selection, so
    // the check below covers just these two calls.
    EXPECT_EQ(Write_Tester_Hardware_ID(text, Hardware_ID_Guard ^ 1), 52);
    EXPECT_EQ(Read_Tester_Hardware_ID(text, Hardware_ID_Guard ^ 1), 52);
    EXPECT_EQ(text[0], '0');
    EXPECT_THAT(world.log, IsEmpty());
}

TEST_F(Memory, ANullTextIsRefusedBeforeAnyTransfer)
{
    New_Layout();
    world.log.clear();
    for (const auto write : {Write_Tester_Customer_ID, Write_Tester_Serial_Number, Write_Tester_General_Information})
        EXPECT_EQ(write(nullptr), 52);
    for (const auto read : {Read_Tester_Customer_ID, Read_Tester_Interface_Board_Number, Read_Tester_USB_Board_Number})
        EXPECT_EQ(read(nullptr), 52);
    EXPECT_EQ(Write_Tester_Hardware_ID(nullptr, Hardware_ID_Guard), 52);
    EXPECT_EQ(Read_Tester_Hardware_ID(nullptr, Hardware_ID_Guard), 52);
    EXPECT_THAT(world.log, IsEmpty());
}

TEST_F(Memory, AWriteIsSplitAtPagesAndWaitsForEachWriteCycle)
{
    // With one refusal per write cycle, a piece is polled twice: the first poll is refused and the
    // second ends the wait.
    Select_Tester(0xFE6C, 7).write_cycle_refusals = 1;
    // Nine values of 4 bytes make 36, from 0x1F00 on: 32 fill the page and the last 4, -9 as F7 FF
    // FF FF, go to 0x1F20 in a write of their own.
    const int32_t scale[9] = {1, 2, 3, 4, 5, 6, 7, 8, -9};
    EXPECT_EQ(Write_Tester_ADC_Scale(scale), 0);
    // Looks at the log before Take, which empties it.
    EXPECT_EQ(world.log.at(0).Text().substr(0, 23), "OUT 2A 0000 00A2: 1F 00");
    EXPECT_THAT(Take(Event::I2C), ElementsAre("W A2: 1F 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 "
                                              "05 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00",
                                              "P A2", "P A2", "W A2: 1F 20 F7 FF FF FF", "P A2", "P A2"));
}

TEST_F(Memory, EveryFailedAccessGives52AndNoData)
{
    // Covers both ways to the memory: the I2C bus on 0xFE6E and the requests 27 and 28 on 0xFE6A.
    // The flag picks whether the failure is met by a write or by a read.
    const struct {
        uint16_t product;
        const char* failing;
        bool write;
    } cases[] = {
        {0xFE6E, "W A2", false},   {0xFE6E, "R A2", false},  {0xFE6E, "IN 2A", false},
        {0xFE6E, "OUT 2A", false}, {0xFE6E, "IN 22", false}, {0xFE6E, "OUT 2A", true},
        {0xFE6E, "P A2", true},    {0xFE6A, "IN 28", false}, {0xFE6A, "OUT 27", true},
    };
    for (const auto& [product, failing, write] : cases) {
        SCOPED_TRACE(failing);
        // With the memory full of 'x', the good read below leaves 'x' in the buffer. A failed read
        // must then clear it, while a failed write must leave the caller's text as it was.
        std::ranges::fill(Select_Tester(product, product == 0xFE6A ? 1 : 7).memory, 'x');
        // The tester's status byte is left saying that the last transfer went well.
        ASSERT_EQ(Read_Tester_Customer_ID(text), 0);
        world.Fail(failing);
        EXPECT_EQ(write ? Write_Tester_Customer_ID(text) : Read_Tester_Customer_ID(text), 52);
        EXPECT_EQ(text[0], write ? 'x' : '\0');
    }
}

TEST_F(Memory, TheFirstMvWritesItsOnePageByteByByteAndIgnoresTheRest)
{
    // The text starts with '0' and '1', so 30 goes to 0x1E0 and 31 to 0x1E1, with a sleep after
    // each byte.
    Select_Tester(0xFE6A, 0);
    EXPECT_EQ(Write_Tester_General_Information(text), 0);
    EXPECT_THAT(Take(Event::USB | Event::Sleep),
                Has_Run({"OUT 27 01E0 0030", "sleep 10", "OUT 27 01E1 0031", "sleep 10"}));

    const int32_t correction[3] = {1, 1, 0};
    // The log was emptied by Take, so the last check shows that none of these three calls sends
    // anything: the correction reports success, Cref is the bare base, and naming is refused.
    EXPECT_EQ(Write_Tester_Drive_Dac_Correction(correction), 0);
    EXPECT_EQ(Retrieve_Cref(), 1000000);
    EXPECT_EQ(Set_Tester_Name(0, 1, "x"), 52);
    EXPECT_THAT(world.log, IsEmpty());
}

TEST_F(Memory, ANameGoesToTheTesterAtItsPosition)
{
    // The order of plugging gives the positions: the MV is 0 and selected, the full-size tester is
    // 1 and gets the name.
    Plug_Tester(0xFE6A, 0);
    Plug_Tester();
    Select(0);
    // 0 and 32 are the nearest lengths on either side that are refused.
    for (const int32_t length : {-1, 0, 32, INT32_MIN})
        EXPECT_EQ(Set_Tester_Name(1, length, text), 52);
    EXPECT_THAT(world.log, IsEmpty());

    // The length cuts the text: 5 characters of "Bench 2" leave "Bench". Naming position 1 must
    // not move the selection from 0.
    EXPECT_EQ(Set_Tester_Name(1, 5, "Bench 2"), 0);
    EXPECT_EQ(Get_Tester_Index(), 0);
    EXPECT_THAT(List(), ElementsAre("Corrintex MV", "Bench"));
}

// The small testers' start-up turns to another tester without choosing the family again: its memory is then reached as
// the family words of the tester selected before say. Where the tester reaches a record another way, the access would
// go to another memory or to none, and is refused with nothing sent. (A name is read as each tester's own record says:
// see above.)
TEST_F(Memory, AfterTheSmallTestersStartUpTheMemoryIsReachedAsTheFamilyWordsSayWhereTheTesterReachesItSo)
{
    const struct {
        uint16_t selected_product, selected_version;
        uint16_t turned_to_product, turned_to_version;
        bool customer_id_reached; ///< At 0x120 on an MV or a GX, which keep that page behind requests of their own.
        bool calibration_reached; ///< Cref and drive correction, beyond that page: on the bus, but not on a first MV.
    } rows[] = {
        {0xFE6A, 0, 0xFE01, 1, false, false}, // A first MV, then a small tester.
        {0xFE6A, 1, 0xFE01, 1, false, true},  // A later MV, then a small tester.
        {0xFE6C, 7, 0xFE6A, 1, false, true},  // A full-size tester, then a later MV.
        {0xFE6C, 7, 0xFE01, 1, true, true},   // Both on the bus.
        {0xFE6A, 0, 0xFE6A, 1, true, false},  // A first MV, then a later one.
        {0xFE6A, 1, 0xFE6A, 0, true, false},  // A later MV, then a first one.
        {0xFE6A, 1, 0xFE6B, 1, true, true},   // A later MV, then a later GX: the same wiring in another family.
    };
    // 31 characters leave a zero as the record's last byte, while the 32 written ones fill it, so
    // the two contents differ to the end.
    const std::string stored(31, 's');
    const std::string written(32, 'w');
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.selected_product << " " << row.selected_version << " then "
                                        << row.turned_to_product << " " << row.turned_to_version);
        sim::Tester& turned_to = Select_Then_Turn_To(row.selected_product, row.selected_version, row.turned_to_product,
                                                     row.turned_to_version);
        // The layout is asked for after the turn, so the bytes are stored where the current record
        // says that they lie.
        const bool new_layout = What_Is_Tester_USD()->New_EEPROM_Layout != 0;
        const size_t customer_id = new_layout ? 0x1E20 : 0x120;
        turned_to.eeprom.Store(customer_id, Ascii(stored));
        // 0x190 is 400, the amount expected on top of Cref_Base below.
        turned_to.eeprom.Store(new_layout ? 0x1F3C : 0x224, {0x90, 0x01, 0x00, 0x00});
        ASSERT_NE(What_Is_Tester_USD()->Cref_Base, 1);
        world.log.clear();
        // Take empties the log, so the second use judges the calibration calls alone. USB events
        // must name the tester turned to; other events name no device.
        const auto anything_sent = [&] {
            for (const Event& event : world.log)
                EXPECT_EQ(event.device, (event.kind & Event::USB) != 0 ? &turned_to : nullptr) << event.Text();
            return !Take(Event::USB | Event::I2C).empty();
        };

        EXPECT_EQ(Read_Tester_Customer_ID(text), row.customer_id_reached ? 0 : 52);
        EXPECT_EQ(text, row.customer_id_reached ? stored : "");
        EXPECT_EQ(Write_Tester_Customer_ID(written.data()), row.customer_id_reached ? 0 : 52);
        // After a refusal the memory must still hold the stored text and its zero.
        EXPECT_EQ(turned_to.eeprom.Load(customer_id, 32), Ascii(row.customer_id_reached ? written : stored + '\0'));
        EXPECT_EQ(anything_sent(), row.customer_id_reached);

        EXPECT_EQ(Retrieve_Cref(), row.calibration_reached ? What_Is_Tester_USD()->Cref_Base + 400 : 0);
        const int32_t correction[3] = {1001, 1000, -2};
        EXPECT_EQ(Write_Tester_Drive_Dac_Correction(correction), row.calibration_reached ? 0 : 52);
        EXPECT_EQ(anything_sent(), row.calibration_reached);
    }
}

TEST_F(Memory, CSenseOffsetsRoundTripInBothLayouts)
{
    using Offsets = std::array<int32_t, 7>;
    // Values beyond 16 bits are kept as tenths in the old layout: 40000 becomes 0fa0, which is
    // 4000, and -50000 becomes ec78, which is -5000. All such values here are multiples of ten, so
    // they come back unchanged.
    const Offsets written{-10, 40000, 1, -50000, 32767, -32768, 70000};
    Offsets read{};

    const sim::I2C_EEPROM& old_memory = Old_Layout();
    EXPECT_EQ(Write_Tester_CSense_Offsets(written.data()), 0);
    EXPECT_EQ(old_memory.Load(0x1C0, 17), Ascii({"fff6 0fa0 0001\0\x04\x0A", 17}));
    // The second part holds entries 4, 5 and 6 and then entry 3.
    EXPECT_EQ(old_memory.Load(0x220, 20), Ascii({"7fff 8000 1b58 ec78", 20}));
    EXPECT_EQ(Read_Tester_CSense_Offsets(read.data()), 0);
    EXPECT_EQ(read, written);
    // The tenth, 40000, is above 32767.
    EXPECT_EQ(Write_Tester_CSense_Offsets(Offsets{400000}.data()), 52);

    const sim::I2C_EEPROM& new_memory = New_Layout();
    EXPECT_EQ(Write_Tester_CSense_Offsets(written.data()), 0);
    // Entries 3 and 4 as full 32-bit numbers, lowest byte first; the new layout needs no tenths.
    EXPECT_EQ(sim::Hex(new_memory.Load(0x1F6C, 8)), "B0 3C FF FF FF 7F 00 00");
    read = {};
    EXPECT_EQ(Read_Tester_CSense_Offsets(read.data()), 0);
    EXPECT_EQ(read, written);

    world.Fail("R A2");
    EXPECT_EQ(Read_Tester_CSense_Offsets(read.data()), 52);
    EXPECT_THAT(read, Each(0));
    // A failed read zeroes the caller's array but leaves the driver's own table at the last good
    // values.
    EXPECT_EQ(CSense_Offset_Table, written);
}

// The old layout holds 16 bits of each offset, or of its tenth. An offset whose tenth does not fit either would be read
// back as another number: it is refused before anything is written, in either part.
TEST_F(Memory, AnOldLayoutCSenseOffsetThatDoesNotFitAsATenthIsRefused)
{
    using Offsets = std::array<int32_t, 7>;
    // The rows sit on both sides of the limit. 327679 has the tenth 32767, which fits and reads
    // back as 327670; 327680 has 32768, which does not. Below zero, -327689 gives -32768 and fits,
    // and -327690 gives -32769. Entry 2 lies in the first part, entries 3 and 5 in the second.
    const struct {
        size_t entry;
        int32_t offset;
        int32_t read_back; ///< 0 where it is refused.
    } rows[] = {{0, 327679, 327670}, {0, 327680, 0}, {2, -327689, -327680},
                {2, -327690, 0},     {5, 327680, 0}, {3, -400000, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "entry " << row.entry << ": " << row.offset);
        const sim::I2C_EEPROM& memory = Old_Layout();
        // Gives both parts a known content first, so that a refused write which changed either one
        // would show.
        const Offsets before{1, 2, 3, 4, 5, 6, 7};
        ASSERT_EQ(Write_Tester_CSense_Offsets(before.data()), 0);
        const sim::Bytes part_a = memory.Load(0x1C0, 17);
        const sim::Bytes part_b = memory.Load(0x220, 20);
        world.log.clear();

        Offsets written = before;
        written.at(row.entry) = row.offset;
        const bool fits = row.read_back != 0;
        EXPECT_EQ(Write_Tester_CSense_Offsets(written.data()), fits ? 0 : 52);
        EXPECT_EQ(Take(Event::USB | Event::I2C).empty(), !fits);
        Offsets read{};
        EXPECT_EQ(Read_Tester_CSense_Offsets(read.data()), 0);
        if (fits) {
            written.at(row.entry) = row.read_back;
            EXPECT_EQ(read, written);
            continue;
        }
        EXPECT_EQ(memory.Load(0x1C0, 17), part_a);
        EXPECT_EQ(memory.Load(0x220, 20), part_b);
        EXPECT_EQ(read, before);
    }
}

TEST_F(Memory, EveryFailedTransferOfACSenseWriteIsReported)
{
    const std::array<int32_t, 7> written{-10, 40000, 1, -50000, 32767, -32768, 70000};
    for (const uint16_t version : {5, 7}) { // The old layout and the new one.
        Select_Tester(0xFE6C, version);
        int32_t spared = 0;
        // Lets one more write through on each turn before the failure, until the call no longer
        // gives 52. By then spared has reached the number of writes in the call; the bound of 100
        // only stops an endless loop.
        for (; spared < 100; ++spared) {
            world.Fail("W A2", spared);
            if (Write_Tester_CSense_Offsets(written.data()) != 52)
                break;
        }
        EXPECT_GE(spared, version == 5 ? 3 : 2) << "both parts, and the old layout's flags, are written apart";
        // Removes the failure that is still armed, so that the next call can run to its end.
        world.fails = nullptr;
        EXPECT_EQ(Write_Tester_CSense_Offsets(written.data()), 0);
        EXPECT_EQ(CSense_Offset_Table, written);
    }
}

TEST_F(Memory, TheAdcScaleOfTheRapidTestersRoundTripsAndIsRecalled)
{
    for (const uint16_t product : {0xFE67, 0xFE68, 0xFE69}) {
        const sim::I2C_EEPROM& eeprom = Select_Tester(product, 3);
        EXPECT_EQ(ADC_Calibration.divisor, 1) << "a zeroed memory keeps the defaults";
        EXPECT_EQ(ADC_Calibration.Selected_Sense().scale, 1);

        const std::array<int32_t, 9> written{2, 3, 4, 5, 1, 6, 7, 8, 40000};
        std::array<int32_t, 9> read{};
        EXPECT_EQ(Write_Tester_ADC_Scale(written.data()), 0);
        // The stored order is not the caller's: the fifth value, 1, comes first, followed by the
        // first four and then the rest. Each takes 16 bits, and 40000 is 40 9C, so it must be read
        // back as unsigned.
        EXPECT_EQ(sim::Hex(eeprom.Load(0xEE, 18)), "01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 40 9C");
        Recall_Calibration_Values_from_EEPROM();
        EXPECT_EQ(Read_Tester_ADC_Scale(read.data()), 0);
        EXPECT_EQ(read, written);

        EXPECT_EQ(ADC_Calibration.drive_voltage.scale, 2);
        EXPECT_EQ(ADC_Calibration.Selected_Sense().scale, 5);
        EXPECT_EQ(ADC_Calibration.sensor_1.scale, 7);
        EXPECT_EQ(ADC_Calibration.divisor, 40000);
    }
}

TEST_F(Memory, OffsetsAndDriveCorrectionAreWrittenButReadOnlyWhereTheRecordSaysSo)
{
    const std::array<int32_t, 8> offsets{-1, 11, 12, 3, 4, -5, 6, 0x1A};
    const std::array<int32_t, 3> correction{1001, 1000, -2};
    std::array<int32_t, 8> offsets_read{};
    std::array<int32_t, 3> correction_read{};

    const sim::I2C_EEPROM& new_memory = New_Layout();
    EXPECT_EQ(Write_Tester_ADC_Offsets(offsets.data()), 0);
    EXPECT_EQ(Write_Tester_Drive_Dac_Correction(correction.data()), 0);
    // The correction takes 12 bytes from 0x1F30. The four zeros after it are the Cref word at
    // 0x1F3C, which neither call may touch, and the offsets start behind it with -1 and 11.
    EXPECT_EQ(sim::Hex(new_memory.Load(0x1F30, 24)),
              "E9 03 00 00 E8 03 00 00 FE FF FF FF 00 00 00 00 FF FF FF FF 0B 00 00 00");

    const sim::I2C_EEPROM& old_memory = Select_Tester(0xFE65, 6);
    EXPECT_EQ(Write_Tester_ADC_Offsets(offsets.data()), 0);
    EXPECT_EQ(Write_Tester_Drive_Dac_Correction(correction.data()), 0);
    // Six of the eight offsets are stored, in the order of entries 3, 0, 5, 6, 7 and 4. Entries 1
    // and 2, here 11 and 12, have no place and read back as 0 further down.
    EXPECT_EQ(old_memory.Load(0x1A0, 30), Ascii("0003 ffff fffb 0006 001a 0004 "));
    EXPECT_EQ(sim::Hex(old_memory.Load(0xE0, 6)), "E9 03 E8 03 FE FF");

    world.log.clear();
    // While the record's flags are unset, the reads succeed with neutral values, 0 for offsets and
    // 1, 1, 0 for the correction, and send nothing.
    EXPECT_EQ(Read_Tester_ADC_Offsets(offsets_read.data()), 0);
    EXPECT_EQ(Read_Tester_Drive_Dac_Correction(correction_read.data()), 0);
    EXPECT_THAT(offsets_read, Each(0));
    EXPECT_THAT(correction_read, ElementsAre(1, 1, 0));
    EXPECT_THAT(world.log, IsEmpty());

    // Setting the flags in the record makes the same reads go to the memory.
    What_Is_Tester_USD()->Has_ADC_Offsets = What_Is_Tester_USD()->Has_Drive_DAC_Correction = 1;
    EXPECT_EQ(Read_Tester_ADC_Offsets(offsets_read.data()), 0);
    EXPECT_EQ(Read_Tester_Drive_Dac_Correction(correction_read.data()), 0);
    EXPECT_THAT(offsets_read, ElementsAre(-1, 0, 0, 3, 4, -5, 6, 0x1A));
    EXPECT_EQ(correction_read, correction);
}

// The memory moves on by every byte that it gives. When the reply to a piece is lost after the memory gave it, the
// piece is read again from its own address, and not as the bytes that follow.
TEST_F(Memory, APieceWhoseReplyIsLostIsReadAgainFromItsOwnAddress)
{
    const std::array<int32_t, 9> scale{2, 3, 4, 5, 1, 6, 7, 8, 40000};
    const struct {
        const char* what;
        int lost_piece; ///< Counting the reads of the call from 0.
        bool text;
    } cases[] = {
        {"a text of one piece", 0, true},
        {"the first piece of a scale that spans two pages", 0, false},
        {"the second piece of that scale", 1, false},
    };
    for (const auto& [what, lost_piece, is_text] : cases) {
        SCOPED_TRACE(what);
        sim::I2C_EEPROM& eeprom = New_Layout();
        What_Is_Tester_USD()->Has_ADC_Scale = 1;
        // Neighbouring bytes differ, and 32 is not a multiple of 26: a second read that went on 32
        // bytes later would give letters six places further on.
        for (size_t k = 0; k < eeprom.memory.size(); ++k)
            eeprom.memory[k] = static_cast<uint8_t>('A' + k % 26);
        for (size_t k = 0; k < scale.size(); ++k)
            eeprom.Store(0x1F00 + 4 * k, {static_cast<uint8_t>(scale[k]), static_cast<uint8_t>(scale[k] >> 8), 0, 0});
        int reads = 0;
        // Only reads of the memory are counted, because the conditions before the count fail for
        // other events. One reply is lost, and the repeated read gets the next number and goes
        // through.
        world.loses_reply = [&](const Event& event) {
            return event.kind == Event::Vendor_In && event.setup.index == 0x1A2 && reads++ == lost_piece;
        };
        if (is_text) {
            EXPECT_EQ(Read_Tester_Customer_ID(text), 0);
            EXPECT_EQ(Ascii(text), eeprom.Load(0x1E20, 31));
        } else {
            std::array<int32_t, 9> read{};
            EXPECT_EQ(Read_Tester_ADC_Scale(read.data()), 0);
            EXPECT_EQ(read, scale);
        }
        // The hook refers to reads, which ends with this turn of the loop.
        world.loses_reply = nullptr;
    }
}

TEST_F(Memory, CrefIsTheModelsBasePlusWhatTheMemoryHolds)
{
    // 0x190 is 400, added to a base of 1000000. The new layout's word below is signed: all ones is
    // -1 and gives 999999.
    Old_Layout().Store(0x224, {0x90, 0x01});
    EXPECT_EQ(Retrieve_Cref(), 1000400);
    New_Layout().Store(0x1F3C, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Retrieve_Cref(), 999999);
    world.Fail("R A2");
    EXPECT_EQ(Retrieve_Cref(), 0);
}

} // namespace
} // namespace qmb::test
