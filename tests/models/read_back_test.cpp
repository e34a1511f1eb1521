/*
 * Checks how the records of a run travel from a simulated tester to the result points, and how the
 * status byte turns into an error code. The fixture serves one stream of bytes to control and bulk
 * reads alike, in the order of the requests and whatever address they name. The addresses are
 * therefore checked in the event log, and the decoding in the points. A test first loads the
 * memory, then adjusts the calibration or the mode, and only then reads, because loading starts
 * the tester afresh. Points are preset to -1, so a value that was never written shows.
 */
#include "common/amplifier_state.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/calibration.h"
#include "tester/read_back.h"
#include "tester/usb_link.h"
#include "tests/models/model_test.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;
/// Drive, charge, HV monitor and the two sensors.
using Values = std::array<int32_t, 5>;

class Read_Back_Test : public Model_Test {
protected:
    /// A tester whose memory holds these bytes, and then zeros; by the bulk pipe if `packet_size` is not 0.
    void Use_Memory(Model model, sim::Bytes bytes, uint32_t packet_size = 0)
    {
        sim::Tester& tester = Use(model);
        // Set after Use, which starts afresh. A size of 0 sends the read through the control pipe.
        Bulk_Packet_Size = packet_size;
        memory = std::move(bytes);
        position = 0;
        tester.on_in[0x11] = [this](sim::Setup_Packet, size_t length) { return Next(length); };
        tester.on_in[0x29] = [this](sim::Setup_Packet, size_t) { return sim::Bytes{status}; };
        // A bulk packet carries packet_payload bytes of the memory and is filled up with 0xEE to
        // the length asked for. A decoder that took the filler for data would give wrong numbers.
        // The payload is looked up at each transfer, so a test may set it after Use_Memory.
        tester.on_bulk_in = [this](uint8_t, size_t length) {
            sim::Bytes packet = Next(packet_payload);
            packet.resize(length, 0xEE);
            return packet;
        };
    }

    /// Reads a table back whose first word is its lead-in and whose others are all points.
    std::optional<Error::Code> Read(size_t words, int32_t task = 130)
    {
        table.assign(words, 0);
        table[0] = What_Is_Tester_USD()->Skip_Bits;
        // The end address lies two above the count and the segment has a gap of two, so the read
        // starts at the address equal to the number of words: four words start at 4. The lead-in
        // is no point, hence one point fewer than words.
        return Read_Table({static_cast<uint16_t>(words + 2), {{static_cast<uint16_t>(words), true, 2}}}, words - 1,
                          task);
    }

    std::optional<Error::Code> Read_Table(const Stream_Layout& layout, size_t point_count, int32_t task = 130)
    {
        // The -1 in each field lets the tests tell a point left alone from one that was filled
        // with zeros.
        points.assign(point_count, {-1, -1, -1, -1, -1, -1});
        return Read_Task_Data({.task_code = task, .table = table, .fast_clock = true}, layout, points);
    }

    [[nodiscard]] Values Point(size_t k) const
    {
        const Result_Record& point = points[k];
        return {point.Drive_Voltage, point.Charge, point.HV_Monitor, point.Sensor_1, point.Sensor_2};
    }

    /// `prefix` bytes, then records whose sense and drive inputs both hold the record's number.
    static sim::Bytes Numbered(size_t prefix, size_t count, size_t size)
    {
        // Room for all the records, whose other channels stay 0. A record of 15 bytes has three
        // bytes for each value, and the others have two.
        sim::Bytes bytes(prefix + count * size);
        for (size_t k = 0; k < count; ++k) {
            uint8_t* record = &bytes[prefix + k * size];
            for (uint8_t* value : {record, record + (size == 15 ? 3 : 2)}) {
                value[0] = static_cast<uint8_t>(k);
                value[1] = static_cast<uint8_t>(k >> 8);
                // The 18-bit inputs count from the middle, 0x20000, so this top byte makes the
                // decoded value equal to the record's number.
                if (size == 15)
                    value[2] = 0x02;
            }
        }
        return bytes;
    }

    void Expect_Numbered_Points() const
    {
        for (size_t k = 0; k < points.size(); ++k)
            ASSERT_EQ(points[k].Charge, static_cast<int32_t>(k + 1));
    }

    std::vector<uint32_t> table;
    std::vector<Result_Record> points;
    uint8_t status = 0;
    size_t packet_payload = 0;

private:
    sim::Bytes Next(size_t length)
    {
        // A read beyond the loaded bytes gets zeros, so a test needs to load only the part that it
        // looks at.
        memory.resize(std::max(memory.size(), position + length));
        position += length;
        return {memory.data() + position - length, memory.data() + position};
    }

    sim::Bytes memory;
    size_t position = 0;
};

// The sense input comes first in each record and the drive second, while Values lists the drive
// first. Families 48 and 100 to 103 send 18 bits around 0x20000 and the bits above are ignored: FE
// FF FD is 0x1FFFE, thus -2. Families 45 and 46 mirror the bits of each byte: 2C 48 is 34 12, thus
// 0x1234. Family 90 uses the low 14 bits with their sign: 00 20 is -8192. An input that a family
// does not have reads 0.
TEST_F(Read_Back_Test, EachFamilysRecordIsDecoded)
{
    const struct {
        Model model;
        size_t before; ///< The lead-in's record, after the status byte where that travels with the records.
        std::string record;
        Values values;
    } cases[] = {
        {F48, 15, "00 00 00  FF FF 03  01 00 FE  FF FF 01  34 12 02", {131071, -131072, 1, -1, 0x1234}},
        {F101, 15, "00 00 02  00 00 01  00 00 03  FE FF FD  00 00 00", {-65536, 0, 65536, -2, -131072}},
        {F100, 15, "00 00 02  00 00 01  00 00 03  FE FF FD  00 00 00", {-65536, 0, 65536, -2, -131072}},
        {F102, 15, "00 00 02  00 00 01  00 00 03  FE FF FD  00 00 00", {-65536, 0, 65536, -2, -131072}},
        {F103, 15, "00 00 02  00 00 01  00 00 03  FE FF FD  00 00 00", {-65536, 0, 65536, -2, -131072}},
        {F45, 10, "80 00  00 01  FF FF  00 80  2C 48", {-32768, 1, -1, 256, 0x1234}},
        {F46, 10, "80 00  00 01  FF FF  00 80  2C 48", {-32768, 1, -1, 256, 0x1234}},
        {F80, 9, "34 12  FF FF  00 80  FF 7F", {-1, 0x1234, -32768, 32767, 0}},
        {F70, 9, "34 12  FF FF  00 80  FF 7F", {-1, 0x1234, -32768, 32767, 0}},
        {F90, 9, "01 C0  FF FF  00 20  FF 5F", {-1, 1, -8192, 8191, 0}},
        {F50, 7, "FE FF  02 00  03 00", {2, -2, 0, 3, 0}},
        {F51, 7, "FE FF  02 00  03 00", {2, -2, 0, 3, 0}},
        {F60, 7, "FE FF  02 00  03 00", {2, -2, 0, 3, 0}},
        {F110, 7, "01 00  02 00  00 FF", {2, 1, 0, -256, 0}},
        {F120, 7, "01 00  02 00  00 FF", {2, 1, 0, -256, 0}},
    };
    for (const auto& [model, before, record, values] : cases) {
        sim::Bytes bytes = sim::From_Hex(record);
        bytes.insert(bytes.begin(), before, 0);
        Use_Memory(model, bytes);
        Current_Amp_Range_Index = 0;
        // An empty calibration has to leave the inputs as they are, and not scale them to 0.
        ADC_Calibration = {};
        EXPECT_EQ(Read(2), Error::None);
        EXPECT_EQ(Point(0), values) << testing::PrintToString(model);
        // Reading back leaves the time alone; it still has its preset value.
        EXPECT_EQ(points[0].Time, -1);
    }
}

TEST_F(Read_Back_Test, Family90ShowsTheDriveAsTheMonitorOfItsInternalAmplifier)
{
    Use_Memory(F90, sim::From_Hex("00  00 00 00 00 00 00 00 00  01 00 02 00 03 00 04 00"));
    Current_Amp_Range_Index = 1;
    Read(2);
    // The monitor shows 2, the drive input, and the 3 that was sent in the monitor's own place is
    // dropped.
    EXPECT_EQ(Point(0), (Values{2, 1, 2, 4, 0}));
}

TEST_F(Read_Back_Test, CalibrationIsAppliedInSixtyFourBitsWithTheSenseScaleOfTheMode)
{
    for (const bool fast : {false, true}) {
        sim::Bytes bytes = sim::From_Hex("A0 86 03  60 79 00  0A 00 02  0A 00 02  F6 FF 01"); // 1e5, -1e5, 10, 10, -10
        bytes.insert(bytes.begin(), 15, 0);
        Use_Memory(F101, bytes);
        Previous_Fast_Mode = fast;
        // Each pair is a scale, over the 100000 at the end, and an offset to subtract. The drive
        // gives -100000 * 101000 / 100000 - 1 = -101001, with a product too large for 32 bits. The
        // second sensor gives -10 * 0.55 = -5.5, which is cut to -5, and then -11. The sense input
        // takes 99000 and 2 in the normal mode, but 200000 and 3 in the fast one.
        ADC_Calibration = {{101000, 1}, {99000, 2}, {200000, 3}, {300000, 4}, {400000, 5}, {55000, 6}, 100000};
        Read(2);
        EXPECT_EQ(Point(0), (Values{-101001, fast ? 199997 : 98998, 26, 35, -11}));
    }
}

TEST_F(Read_Back_Test, PointsAreTheUnmarkedWordsAfterTheFirstMarkedOne)
{
    Use_Memory(F101, Numbered(0, 10, 15));
    const uint32_t skip = What_Is_Tester_USD()->Skip_Bits;
    // Word 0 is unmarked but comes before the first marked word, so it is no point. Those that
    // count are 2, 5 and 6.
    table = {0, skip, 0, skip, skip, 0, 0, 0, 0, 0};
    Read_Table({10, {{10, true, 0}}}, 3);
    EXPECT_THAT((std::array{points[0].Charge, points[1].Charge, points[2].Charge}), ElementsAre(2, 5, 6));
}

TEST_F(Read_Back_Test, APipelineLagPicksLaterRecordsButNeverOneThatWasNotRead)
{
    Use_Memory(F80, Numbered(1, 6, 8));
    // The second point belongs to word 2. Its drive comes one record later, from record 3, and its
    // charge two later still, from record 5.
    What_Is_Tester_USD()->Fast_Clock_Lag = {.All_Channels = 1, .Sense_Extra = 2};
    table.assign(6, 0);
    table[0] = What_Is_Tester_USD()->Skip_Bits;
    EXPECT_EQ(Read_Table({}, 2), Error::None);
    EXPECT_EQ(points[1].Drive_Voltage, 3);
    EXPECT_EQ(points[1].Charge, 5);
    // A third point would need its charge from record 6, but only 0 to 5 were read. The read has
    // to fail as a whole.
    EXPECT_EQ(Read_Table({}, 3), std::nullopt);
}

TEST_F(Read_Back_Test, MeasuredSegmentsAreReadDownwardInPieces)
{
    Use_Memory(F101, Numbered(0, 9, 15));
    table.assign(9, 0);
    table[0] = What_Is_Tester_USD()->Skip_Bits;
    // From 0x117 the unmeasured segment takes off 0x10 and the first gap 2, which gives 0x105. Six
    // records go downward from there, at most four in a transfer, because 60 bytes fit into 64:
    // four at 0x105 and two at 0x101. That leaves 0xFF, and the next gap leads to 0xFD.
    EXPECT_EQ(Read_Table({0x117, {{0x10, false, 0}, {6, true, 2}, {3, true, 2}}}, 8), Error::None);
    EXPECT_THAT(Take(Event::USB | Event::Sleep), ElementsAre("IN 29 0000 0000 [1]", "IN 11 0105 0000 [60]",
                                                             "IN 11 0101 0000 [30]", "IN 11 00FD 0000 [45]"));
    Expect_Numbered_Points();

    // This version needs a pause before every data transfer. Its records have 10 bytes, so six fit
    // into one: 7 - 6 = 1 is the second address.
    Use_Memory({0xFE6A, 0}, {});
    Read(7);
    EXPECT_THAT(Take(Event::USB | Event::Sleep), ElementsAre("IN 29 0000 0000 [1]", "sleep 5", "IN 11 0007 0000 [60]",
                                                             "sleep 5", "IN 11 0001 0000 [10]"));
}

TEST_F(Read_Back_Test, SomeTasksReadFromElsewhere)
{
    const struct {
        Model model;
        int32_t task;
        std::string transfer;
    } cases[] = {
        {F101, 200, "IN 11 0001 0000 [60]"},
        {F100, 210, "IN 11 0001 0000 [60]"},
        {F48, 200, "IN 11 0004 0000 [60]"},
        {F101, 142, "IN 11 FFF2 0000 [60]"},
    };
    for (const auto& [model, task, transfer] : cases) {
        Use_Memory(model, {});
        Read(4, task);
        EXPECT_THAT(Take(Event::USB), ElementsAre("IN 29 0000 0000 [1]", transfer));
    }

    Use_Memory(F101, sim::From_Hex("07 00 02"));
    // The single point of task 142 has no lead-in, so an unmarked first word counts.
    table = {0};
    EXPECT_EQ(Read_Table({}, 1, 142), Error::None);
    EXPECT_EQ(points[0].Charge, 7);
}

TEST_F(Read_Back_Test, OlderTestersSendOneBlock)
{
    Use_Memory(F80, Numbered(1, 600, 8));
    EXPECT_EQ(Read(600), Error::None);
    // The status byte and 600 records of 8 bytes make 4801 bytes, split into 4000 and 801. The
    // second number of the request counts the blocks.
    EXPECT_THAT(Take(Event::USB), ElementsAre("IN 11 0000 0000 [4000]", "IN 11 0000 0001 [801]"));
    Expect_Numbered_Points();
}

TEST_F(Read_Back_Test, BulkPacketsCarryWholeRecords)
{
    Use_Memory(F101, Numbered(0, 40, 15), 512);
    // Of 512 bytes only 510 are used, because 34 records of 15 bytes fit and no record is split.
    // The start request names 0x22, the 34 records in a packet.
    packet_payload = 510;
    EXPECT_EQ(Read(40), Error::None);
    EXPECT_THAT(Take(Event::USB),
                ElementsAre("IN 29 0000 0000 [1]", "OUT 1B 0027 0022", "BULK IN 86 [512]", "BULK IN 86 [512]"));
    Expect_Numbered_Points();

    Use_Memory(F80, Numbered(1, 14, 8), 64);
    packet_payload = 56;
    EXPECT_EQ(Read(14), Error::None);
    // The status byte travels ahead of the 14 records, so the 113 bytes need a third packet
    // although two would hold the records alone.
    EXPECT_THAT(Take(Event::USB),
                ElementsAre("OUT 1B 0000 0007", "BULK IN 86 [64]", "BULK IN 86 [64]", "BULK IN 86 [64]"));
    Expect_Numbered_Points();

    // A packet of 8 bytes cannot hold one record of 15, so the read falls back to the control
    // pipe.
    Use_Memory(F101, Numbered(0, 4, 15), 8);
    EXPECT_EQ(Read(4), Error::None);
    EXPECT_THAT(Take(Event::USB), ElementsAre("IN 29 0000 0000 [1]", "IN 11 0004 0000 [60]"));
}

TEST_F(Read_Back_Test, AFailedOrShortTransferGivesNoPoints)
{
    const struct {
        Model model;
        uint32_t packet_size;
        std::string transfer;
        // How many matching transfers succeed before the failure. With 1, data has already arrived
        // when the read breaks off, and still no point may be written.
        int spared;
    } cases[] = {
        {F101, 0, "IN 29", 0}, {F101, 0, "IN 11", 1},  {F101, 64, "OUT 1B", 0}, {F101, 64, "BULK IN", 1},
        {F80, 0, "IN 11", 1},  {F80, 64, "OUT 1B", 0}, {F80, 64, "BULK IN", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.transfer);
        Use_Memory(row.model, {}, row.packet_size);
        world.Fail(row.transfer, row.spared);
        EXPECT_EQ(Read(600), std::nullopt);
        EXPECT_EQ(Point(0), (Values{-1, -1, -1, -1, -1}));

        if (row.spared != 0) {
            world.fails = nullptr;
            // Cuts each reply to 55 bytes, so that the data transfers succeed but come short. The
            // status reply of one byte passes unchanged.
            world.tamper = [](const Event&, sim::Bytes& reply) { reply.resize(std::min<size_t>(reply.size(), 55)); };
            EXPECT_EQ(Read(600), std::nullopt);
        }
    }

    Use_Memory(F133, {});
    EXPECT_EQ(Read(2), std::nullopt);
    // Family 133 has no way to read back and has to refuse before it sends anything.
    EXPECT_THAT(Take(Event::USB), testing::IsEmpty());
}

TEST_F(Read_Back_Test, TheStatusByteIsReadByFamily)
{
    const struct {
        Model model;
        uint8_t status;
        int32_t result;
    } cases[] = {
        {F45, 64, -4}, {F45, 128, -3}, {F45, 192, -2}, {F45, 65, 0},        {F46, 192, 0}, {F48, 1, -2},
        {F48, 5, -5},  {F101, 1, -2},  {F101, 2, 0},   {F70, 2, 51},        {F70, 3, 0},   {F80, 5, 0},
        {F90, 5, -2},  {F90, 4, -5},   {F50, 5, 0},    {{0xFE64, 2}, 5, 0},
    };
    for (const auto& row : cases) {
        Use_Memory(row.model, {row.status});
        // The status is given in both places, as the first byte of the memory and as the reply to
        // request 29, because the family decides which of them is read.
        status = row.status;
        // Some of the flags count only in this mode.
        TIA_Mode = true;
        // On F45 only the top two bits are errors, and not when bit 0 is set as well: 65 gives 0.
        // F70 is the other way round and needs bit 0 to be set. F90 has its flags from version 3
        // on, as version 2 gives 0 for the same byte. The plus prints the status as a number and
        // not as a character.
        EXPECT_EQ(Read(2), row.result) << testing::PrintToString(row.model) << " status " << +row.status;
    }
}

// The small testers' start-up from a 45 to a 46 leaves family 45's routines in charge, but only a 45 has the flags.
TEST_F(Read_Back_Test, Family45sStatusIsReadByTheRecordOfTheTesterThatTheStartUpTurnedTo)
{
    Start_Afresh();
    Plug_Tester(F45.product, F45.version);
    Plug_Tester(F46.product, F46.version);
    Select();
    EXPECT_EQ(Decode_Run_Status(192), Error::TIA_Overvoltage_Both);
    ASSERT_TRUE(Initialize_QMB_Gizmot_USB_Interface());
    // Makes sure that the start-up really changed testers. Otherwise the last line would test the
    // 45 again.
    ASSERT_EQ(What_Is_Tester_ID(), F46.product);
    EXPECT_EQ(Decode_Run_Status(192), Error::None);
}

TEST_F(Read_Back_Test, OvervoltageFlagsCountOnlyForThePathInUse)
{
    // The bytes tried are bit 0 alone, bit 1 alone, bits 0 to 2 together, and bits 2 and 7.
    const auto decoded = [] {
        return std::array<int32_t, 4>{Decode_Run_Status(1), Decode_Run_Status(2), Decode_Run_Status(7),
                                      Decode_Run_Status(0x84)};
    };
    Use(F101);
    TIA_Mode = false;
    EXPECT_THAT(decoded(), ElementsAre(0, 0, -5, -5));
    TIA_Mode = Fast_Waveform_Mode = true;
    // In the fast mode bit 1 is the TIA's flag in place of bit 0. Bit 2, the integrator's, wins
    // when both are set, so 7 gives -5.
    EXPECT_THAT(decoded(), ElementsAre(0, -2, -5, -5));
    Host_Options = {.Only_TIA_Overvoltage = 1};
    // With the integrator left out, 7 falls back to the TIA's -2 and 0x84 has nothing left to
    // report.
    EXPECT_THAT(decoded(), ElementsAre(0, -2, -2, 0));
    Host_Options = {.Only_Integrator_Overvoltage = 1};
    EXPECT_THAT(decoded(), ElementsAre(0, 0, -5, -5));
    Leakage_LCR_Mode = true;
    // The option from the step above still holds. In this mode 7 no longer counts, while 0x84,
    // which has bit 7 as well, still does.
    EXPECT_THAT(decoded(), ElementsAre(0, 0, 0, -5));
}

} // namespace
} // namespace qmb::test
