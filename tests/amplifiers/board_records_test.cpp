/*
 * Writes board codes through the driver and checks that the right record words land in the
 * simulated memories and come back through the read functions. The usual course is to fit
 * simulated boards on `path` and then call Select(), which finds them and leaves the transfer log
 * empty, so that Take() shows just what the test caused. The `External_200V` tests compare three
 * views of one gain: the pins of the expander at 4A, the recorded gain and the transfers. Failures
 * come from world.Fail, which lasts, or from Fail_Once, which hits a single transfer.
 */
#include "accessories/amplifiers/board_records.h"

#include <bit>

#include "accessories/amplifiers/board_class.h"
#include "accessories/amplifiers/task_preparation.h"
#include "common/amplifier_state.h"
#include "tests/amplifiers/amplifier_test.h"

namespace qmb::test {
namespace {

using Board_Records = Amplifier_Test;
constexpr auto Write_Board_Code = Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian;

// std::bit_cast needs two trivially copyable types of the same size, so a record that no longer
// fits its word count stops the build here instead of being compared wrongly. The resulting Words
// compare directly with what sim::Words_In takes from a memory.
template <typename Record>
Words Words_Of_Record(const Record& record)
{
    const auto words = std::bit_cast<Words_Of<Record>>(record);
    return {words.begin(), words.end()};
}

TEST_F(Board_Records, Every_Amplifier_Code_Is_Written_And_Read_Back)
{
    const struct {
        uint32_t code;
        int32_t volts, gain;
        int64_t checksum; ///< The sum of the words, each times its place from 1 to 10.
    } rows[] = {
        {0x000010, 200, 20, 1202761150},     {0x100010, 500, 50, 73069202},       {0x100020, 1000, 100, 26736502},
        {0x200010, 4000, 400, 404801506},    {0x200018, 10000, 1000, 34030351},   {0x200020, 10000, 1000, 131805006},
        {0x200021, 5000, 500, 125961006},    {0x200030, 10000, 1000, 1451490006}, {0x200040, 20000, 2000, 1462415006},
        {0x200050, 600, 60, 121296201},      {0x300010, 10000, 1000, 82098710},   {0x300011, 150, 20, 1809210300},
        {0x300012, 150, 20, 1813710300},     {0x300013, 150, 40, 1813810300},     {0x300014, 150, 100, 1814110300},
        {0x300015, 150, 200, 1814610300},    {0x400010, 10000, 1, 161992794},     {0x400020, 500, 100, 121676001},
        {0x400030, 2000, 500, 27895801},     {0x400040, 4000, 1000, 43329801},    {0x500010, 5000, 1000, 4012465001},
        {0x500020, 500, 100, 201626751},     {0x500030, 500, 50, 201376751},      {0x500040, 125, 25, 403250246},
        {0x50004A, 5000, 1000, 331243668},   {0x500050, 10000, 1000, 331910334},  {0x500060, 10000, 1000, 131891001},
        {0x500061, 10000, 1000, 131891001},  {0x500070, 4000, 1000, 611596951},   {0x500080, 10000, 1000, 92368901},
        {0x5000A0, 10000, 1000, 92368901},   {0x500090, 1000, 100, 87850901},     {0x5000B0, 2000, 1000, 1211689001},
        {0x5000C0, 10000, 1000, 732020001},  {0x5000D0, 2000, 200, 62905301},     {0x5000E0, 4000, 1000, 411641501},
        {0x5000F0, 10000, 1000, 1011473501}, {0x500100, 10000, 1000, 2811558001}, {0x500110, 10000, 2000, 1422475001},
        {0x500120, 500, 50, 602356006},      {0x500130, 2000, 200, 402902001},    {0x500140, 10000, 3000, 1433602501},
        {0x500150, 700, 200, 603185901},     {0x500160, 2000, 200, 3004969051},   {0x500170, 500, 200, 202771001},
        {0x900010, 10000, 1000, 691730000}};
    auto& board = path->Add<Amplifier_Board>();
    Select();
    for (const auto& [code, volts, gain, checksum] : rows) {
        // The trace prints the code in decimal: a failure in row 0x200010 is reported as 2097168.
        SCOPED_TRACE(code);
        EXPECT_EQ(Write_Board_Code(code), 0U);
        const Words stored = sim::Words_In(board.range_memories[0].memory, 0, 10);
        // The sum needs 64 bits: row 0x500010 adds up to 4012465001, more than an int32_t holds.
        // The weights make the order count as well: the words 3 and 5 give 3 + 10 = 13, but 5 and
        // 3 give 5 + 6 = 11.
        int64_t sum = 0;
        for (size_t k = 0; k < stored.size(); ++k)
            sum += static_cast<int64_t>(k + 1) * stored[k];
        EXPECT_EQ(sum, checksum);

        const Amp_Range_Record record = Read_Amp_Range_Record(1, 1);
        EXPECT_EQ(Words_Of_Record(record), stored);
        EXPECT_EQ(record.limit_volts, volts);
        // The record holds the gain in thousandths and the limit in whole volts: 0x300011 reads
        // back as a gain of 20000 and a limit of 150.
        EXPECT_EQ(record.gain, 1000 * gain);
        world.log.clear();
    }
    // The second record still has the simulator's default words, so none of the writes above
    // strayed from the first.
    EXPECT_EQ(Words_Of_Record(Read_Amp_Range_Record(1, 2)), sim::Amplifier_Rating{}.Record());
}

TEST_F(Board_Records, Every_Board_Code_Is_Written_And_Read_Back)
{
    const std::pair<uint32_t, Words> rows[] = {
        {0x600010, {2000, 2400, 1, 0, 1, 4000}},  {0x600020, {2000, 2500, 1, 0, 1, 4000}},
        {0x600030, {2000, 2100, 1, 0, 1, 4000}},  {0x600040, {2000, 2300, 2, 1, 1, 10000}},
        {0x600050, {2000, 2700, 1, 0, 1, 10000}}, {0x600060, {2000, 2750, 1, 0, 1, 10000}},
        {0x600070, {2000, 2200, 2, 1, 1, 10000}}};
    auto& on_bus = path->Add<Amplifier_Board>();
    auto& on_port = path->Add<Amplifier_Board>(2200, sim::Amplifier_Rating{}, sim::Board_Link::Port);

    // Until a selection, channel 1 is the port; the later boards exist only on the bus.
    List();
    Write_Board_Code(0x600030);
    Write_Board_Code(0x600010);
    // Words_In counts its offset in bytes, so 4 is the second word of the record. The port's board
    // keeps 2100 from 0x600030 after the second write, which shows that 0x600010, with its 2400,
    // went past it to the bus.
    EXPECT_THAT(sim::Words_In(on_port.id_memory.memory, 4, 1), ElementsAre(2100));
    EXPECT_THAT(sim::Words_In(on_bus.id_memory.memory, 4, 1), ElementsAre(2400));

    Select();
    for (const auto& [code, words] : rows) {
        EXPECT_EQ(Write_Board_Code(code), 0U);
        EXPECT_EQ(sim::Words_In(on_bus.id_memory.memory, 0, 6), words);
        EXPECT_EQ(Words_Of_Record(Read_Amp_Board_ID_Record(1)), words);
    }
    // Each word lies in memory with its low byte first but is written from its high byte down. The
    // first word, 2000 or 0x7D0, therefore goes out as 00, 00, 07 and D0 to addresses 3, 2, 1 and
    // 0, with a wait after each byte and one more after the word. The next word starts at its own
    // high byte, address 7.
    EXPECT_THAT(Take(Writes_And_Waits),
                Has_Run({"W A4: 00 03 00", "sleep 30", "W A4: 00 02 00", "sleep 30", "W A4: 00 01 07", "sleep 30",
                         "W A4: 00 00 D0", "sleep 30", "sleep 30", "W A4: 00 07 00"}));
}

TEST_F(Board_Records, Internal_Amplifiers_Get_Their_Factory_Records)
{
    const sim::Bytes& memory = path->Add<sim::Expander_Amplifier>(10).eeprom.memory;
    // The records follow one another from byte 256, ten words of four bytes each, so record 3
    // starts at 256 + 120 = 376.
    const auto record = [&](size_t k) { return sim::Words_In(memory, 256 + 40 * k, 10); };
    Select();

    EXPECT_EQ(Write_Board_Code(0x400090), 0U);
    EXPECT_THAT(record(0), ElementsAre(10, 200001, 50000, 30000000, -20000, 1000, 500, 500, 100000, 100000));
    EXPECT_EQ(record(1), record(0));
    EXPECT_THAT(record(3), ElementsAre(10, 50001, 50000, 30000000, -5000, 1000, 500, 500, 100000, 100000));
    EXPECT_THAT(record(4), ElementsAre(10, 10001, 50000, 64000000, 1000, 1000, 500, 500, 100000, 100000));

    EXPECT_EQ(Write_Board_Code(0x4000A0), 0U);
    EXPECT_THAT(record(3), ElementsAre(12, 10001, 20000, 110000000, 1000, 1000, 185, 185, 270000, 270000));
    // The amplifier was fitted with ID 10. Selecting again reads its memory afresh, so the ID of
    // 12 and the gains now come from the records just written; table slots without a range stay 0.
    Select();
    EXPECT_EQ(Internal_Amplifier_ID, 12U);
    EXPECT_THAT(Amplifier_Range_Table.Gain, ElementsAre(1000, -5000, -10000, 0, 0, 0, 0, 0));

    // `record` still refers to the earlier tester's amplifier, so the checks from here on look at
    // the memory of the tester itself.
    Start_With(0xFE6A, 1);
    Select();
    // These two codes leave a single character, the amplifier's class, at byte 466 (0x1D2) of the
    // tester's memory. Writing '2' before '1' shows that a later code replaces an earlier note.
    for (const auto& [code, note] : {std::pair{0x400080, '2'}, {0x400070, '1'}}) {
        EXPECT_EQ(Write_Board_Code(code), 0U);
        EXPECT_EQ(tester->eeprom.memory[466], note);
    }
}

TEST_F(Board_Records, A_Write_Stops_At_Its_First_Failure_And_An_Unknown_Code_Writes_Nothing)
{
    path->Add<Amplifier_Board>();
    Select();
    EXPECT_EQ(Write_Board_Code(0x20), 89U);
    EXPECT_EQ(Last_Error(), 89);
    EXPECT_THAT(Take(Everything), IsEmpty());

    // C8 is 200, the low byte of the second word, at address 4. As it is the last write in the
    // log, nothing of the record is sent after the failure.
    Fail_Once("W AA: 00 04 C8");
    EXPECT_EQ(Write_Board_Code(0x10), 52U);
    EXPECT_EQ(Last_Error(), 52);
    EXPECT_EQ(Take(Event::I2C_Write).back(), "W AA: 00 04 C8");

    // The other route's memory must not take the bytes when the multiplexer does not switch.
    Read_Amp_Range_Record_Kind(1, 2);
    // The read just above leaves the multiplexer on the other route, so this write has to switch
    // back first, and that switch is the transfer that fails. Without the read there might be
    // nothing to switch.
    Fail_Once("W E6: 04");
    EXPECT_EQ(Write_Board_Code(0x10), 52U);
    EXPECT_EQ(Words_Of_Record(Read_Amp_Range_Record(1, 2)), sim::Amplifier_Rating{}.Record());
}

// These testers have neither the accessory bus nor the older amplifier port: their interface takes every write to a
// board and stores nothing, so no record is reported as written.
TEST_F(Board_Records, A_Tester_That_Reaches_No_Board_Memory_Refuses_Every_Record)
{
    const std::pair<uint16_t, uint16_t> testers[] = {{0xFE67, 1}, {0xFE68, 3}, {0xFE66, 1}, {0xFE02, 1}, {0xFE01, 1}};
    for (const auto& [product, version] : testers) {
        Start_With(product, version);
        Select();
        // The codes cover the different places a record can go: a board's ID memory, a board's
        // range memory, the external amplifier, the internal amplifier and the note in the
        // tester's own memory.
        for (const uint32_t code : {0x600030U, 0x000010U, 0x400050U, 0x400090U, 0x400070U}) {
            SCOPED_TRACE(testing::Message() << std::hex << product << " " << code);
            Take(Everything);
            EXPECT_EQ(Write_Board_Code(code), 80U);
            EXPECT_EQ(Last_Error(), 80);
            EXPECT_THAT(Take(Everything), IsEmpty());
        }
        // An unknown code gives 89 here too, so the code is looked up before the tester's lack of
        // a board memory is reported as 80.
        EXPECT_EQ(Write_Board_Code(0x20), 89U);
    }
}

TEST_F(Board_Records, An_Interface_Is_Described_By_Its_Code_And_No_Memory_Is_Touched)
{
    auto& hvi = path->Add<HV_Interface>(0x500120, 50, 2752);
    Select();
    EXPECT_EQ(Read_Amp_Board_Class(1).value, 2000);
    EXPECT_THAT(Words_Of_Record(Read_Amp_Board_ID_Record(1)), ElementsAre(2000, 2752, 1, 0, 1, 10000));
    EXPECT_EQ(Read_Amp_Range_Gain(1, 1).value, 50000);

    EXPECT_EQ(Write_Board_Code(0x200040), 0U);
    // An interface stores the code itself and no record. The code travels with its low byte first,
    // which is why 0x200040 ends the expected transfer as 40 00 20 00.
    EXPECT_EQ(hvi.board_code, 0x200040U);
    EXPECT_EQ(Read_Amp_Range_Limit(1, 1).value, 20000);

    // 0x400050 belongs to the external amplifier and describes no board, so the limit falls from
    // 20000 to 0. The flag is set along with the code so that the class read below looks the new
    // code up.
    hvi.board_code = 0x400050;
    hvi.flags = 0x80;
    Read_Amp_Board_Class(1);
    EXPECT_EQ(Read_Amp_Range_Limit(1, 1).value, 0);
    const Trace writes = Take(Event::I2C_Write);
    EXPECT_THAT(writes, Contains("W D4: 08 CA 04 40 00 20 00"));
    EXPECT_THAT(writes, Each(StartsWith("W D4")));
}

// The code that an interface names is looked up when the interface is found afresh. One that describes nothing is told
// to the host; one that describes a board or an internal amplifier writes nothing during the read.
TEST_F(Board_Records, An_Interface_Naming_An_Unknown_Code_Leaves_Its_Error)
{
    for (const auto& [code, error] : {std::pair{0x20U, 89}, {0x400050U, 0}, {0x600040U, 0}, {0x500120U, 0}}) {
        SCOPED_TRACE(code);
        // The first row leaves 89 in the error record, so each code gets a fresh tester; otherwise
        // that 89 could still stand where the later rows expect 0.
        Start_With();
        auto& hvi = path->Add<HV_Interface>(code, 50, 2752);
        Select();
        hvi.flags = 0x80;
        Take(Everything);
        Read_Amp_Board_Class(1);
        EXPECT_EQ(Last_Error(), error);
        EXPECT_THAT(Take(Event::I2C_Write), Each(StartsWith("W D4")));
    }
}

using External_200V = Amplifier_Test;

TEST_F(External_200V, Each_Gain_Has_Its_Pins_And_Its_Record)
{
    auto& amplifier = path->Add<sim::External_200V_Amplifier>();
    Select();
    // The gain is chosen by pulling one pin low: bit 3 for 10, bit 2 for 50 and bit 1 for 100.
    // With 0x7F none of them is low, and 200 and 500 share that setting. Gains are in thousandths,
    // so -4910 stands for -4.91.
    const struct {
        int32_t range;
        uint8_t pins;
        int32_t gain;
    } rows[] = {{10, 0x77, 951}, {50, 0x7B, -4910}, {100, 0x7D, -9949}, {200, 0x7F, -19949}, {500, 0x7F, -19949}};
    for (const auto& [code, kind] : {std::pair{0x400050, 11}, {0x400060, 8}}) {
        EXPECT_EQ(Write_Board_Code(code), 0U);
        EXPECT_THAT(sim::Words_In(amplifier.range_memory.memory, 120, 2), ElementsAre(kind, 50));
        for (const auto& [range, pins, gain] : rows) {
            EXPECT_EQ(Set_External_200_V_Gain(range), 1);
            EXPECT_EQ(amplifier.expander.output, pins);
            EXPECT_EQ(Read_Amp_Range_Gain(1, 1).value, gain);
        }
    }
    Take(Everything);
    // The pins already have this gain, so no `W 4A: 01 7F` is sent and the long wait of 200 is
    // spared. The check remains: 0x46 differs from 0x40 in bits 1 and 2, which become inputs for a
    // moment so that their level tells whether an amplifier holds them.
    EXPECT_EQ(Set_External_200_V_Gain(200), 1);
    EXPECT_THAT(Take(Writes_And_Waits), ElementsAre("W 4A: 03", "W 4A: 00", "W 4A: 01", "W 4A: 03 46", "sleep 20",
                                                    "W 4A: 00", "W 4A: 03 40", "W 4A: 00"));
}

TEST_F(External_200V, The_Recorded_Gain_Is_The_One_In_Force)
{
    auto& amplifier = path->Add<sim::External_200V_Amplifier>();
    Select();
    ASSERT_EQ(Set_External_200_V_Gain(100), 1);
    for (const char* transfer : {"W 4A: 01 7B", "R 4A"}) {
        world.Fail(transfer);
        EXPECT_EQ(Set_External_200_V_Gain(50), 0);
        EXPECT_EQ(External_Amp_Gain, 100);
    }

    for (const char* transfer : {"P 4A", "W 4A: 03 40"}) {
        // Fail_Once also ends the lasting failure of the loop above. The result of the next call
        // is left open on purpose; what counts is that record and pins agree, such as 100 with a
        // path gain of -10, and that the next gain can still be set.
        Fail_Once(transfer);
        Set_External_200_V_Gain(200);
        EXPECT_EQ(path->Gain(), External_Amp_Gain / -10);
        EXPECT_EQ(Set_External_200_V_Gain(50), 1);
        EXPECT_EQ(path->Gain(), -5);
    }

    // The loop above left a gain of 50, which a zeroed request does not want. Preparation must
    // take it back by writing 0x7F, and while that write fails the task is refused.
    world.Fail("W 4A: 01 7F");
    Tester_Request_Block request{};
    EXPECT_NE(Prepare_Amplifier_For_Task(request, 1), 0);
    world.fails = nullptr;
    EXPECT_EQ(Prepare_Amplifier_For_Task(request, 1), 0);
    EXPECT_EQ(External_Amp_Gain, 0);
    EXPECT_EQ(amplifier.expander.output, 0x7F);

    amplifier.expander.pulled_up = 0; // Unplugged from its expander.
    EXPECT_EQ(Set_External_200_V_Gain(50), 0);
    // The missing amplifier shows in the result alone; the record still becomes 50.
    EXPECT_EQ(External_Amp_Gain, 50);
}

TEST_F(External_200V, A_Check_That_Breaks_Off_Still_Takes_The_Gain_Back_But_Sets_No_Other)
{
    auto& amplifier = path->Add<sim::External_200V_Amplifier>();
    Select();
    // The reads of its configuration, of its inputs, or the pointer that they need.
    for (const char* transfer : {"R 4A", "W 4A: 03", "W 4A: 00"}) {
        SCOPED_TRACE(transfer);
        // The failure of the previous round lasts until it is removed, and with it the gain of 100
        // could not be set.
        world.fails = nullptr;
        ASSERT_EQ(Set_External_200_V_Gain(100), 1);
        world.Fail(transfer);
        Take(Everything);
        EXPECT_EQ(Set_External_200_V_Gain(0), 1);
        EXPECT_EQ(amplifier.expander.output, 0x7F);
        EXPECT_EQ(External_Amp_Gain, 0);
        // The other transfers differ with the point at which the check broke off, so just the two
        // that matter are asked for: the write that takes the gain back and the wait for the
        // relays.
        EXPECT_THAT(Take(Writes_And_Waits), testing::IsSupersetOf({"W 4A: 01 7F", "sleep 200"}));

        EXPECT_EQ(Set_External_200_V_Gain(50), 0);
        EXPECT_EQ(amplifier.expander.output, 0x7F);
    }

    // Found absent, it is not written.
    world.fails = nullptr;
    // This is a definite answer, unlike the broken-off checks above: the inputs are read and no
    // pin is held high. Taking the gain back then fails as well, and the output register is left
    // alone.
    amplifier.expander.pulled_up = 0;
    Take(Everything);
    EXPECT_EQ(Set_External_200_V_Gain(0), 0);
    EXPECT_THAT(Take(Event::I2C_Write), Not(Contains(StartsWith("W 4A: 01 "))));
}

TEST_F(External_200V, After_A_Power_Cycle_Its_Pins_Tell_Its_Presence_And_Its_Relays_Get_Time_To_Switch)
{
    auto& amplifier = path->Add<sim::External_200V_Amplifier>();
    Select();
    // Back from a loss of supply every pin is an input, and the pull-ups hold the amplifier disabled.
    amplifier.expander.inputs = 0xFF;
    Take(Everything);
    EXPECT_EQ(Set_External_200_V_Gain(50), 1);
    EXPECT_THAT(Take(Writes_And_Waits), ElementsAre("W 4A: 03", "W 4A: 00", "W 4A: 00", "W 4A: 01 7B", "sleep 200"));
    EXPECT_EQ(amplifier.expander.output, 0x7B);

    amplifier.expander.pulled_up = 0xFB; // A gain pin that is read low is held by no amplifier.
    EXPECT_EQ(Set_External_200_V_Gain(100), 0);
    EXPECT_THAT(Take(Event::I2C_Write), ElementsAre("W 4A: 03", "W 4A: 00"));
}

TEST_F(External_200V, A_Recorded_Gain_Does_Not_Move_Another_Boards_Record)
{
    path->Add<Amplifier_Board>();
    Select();
    // No external amplifier is fitted, so the result is of no interest. The request for 50 must
    // not show up in the record that is read for an ordinary board.
    Set_External_200_V_Gain(50);
    EXPECT_EQ(Words_Of_Record(Read_Amp_Range_Record(1, 1)), sim::Amplifier_Rating{}.Record());
}

} // namespace
} // namespace qmb::test
