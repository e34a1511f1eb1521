// The set-ups of families 48 and 100 to 103.
#include "common/amplifier_state.h"
#include "common/drive_offset.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/calibration.h"
#include "tester/commands.h"
#include "tests/models/model_test.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;

// Older versions of testers that are otherwise used at version 7, for the rows in which the
// version changes the words or the packet.
constexpr Model F48_V5{0xFE6D, 5}, F101_V1{0xFE6C, 1}, F101_V5{0xFE6C, 5};
constexpr uint32_t Amplifier_500V = 0xA0005000;

// Payloads as the event log prints them. They are compared as text, so the spaces and capitals
// count too.
constexpr const char* Packet_2 = "00 F0 01 00 02 40 00";
constexpr const char* Packet_2_Early = "0D 00 04 90 02 40 02";
constexpr const char* Packet_3 = "01 90 08 00 01 40 06";
constexpr const char* Packet_4 = "01 80 08 00 01 40 0C";
constexpr const char* Packet_5 = "01 80 08 00 01 40 18";
constexpr const char* Packet_6 = "07 00 08 00 01 20 30";
constexpr const char* Packet_7 = "03 00 08 00 01 10 30";

class Full_Size_Test : public Model_Test {
protected:
    // Fills the offset tables with entries that are all different, so that a result tells which
    // one was used. A reference that ends in 4 took the fourth sense offset, and a drive offset of
    // 17 took entry 7 of the ramp table. The tables are filled after Use, because that starts
    // afresh.
    void Use_Trimmed(Model model)
    {
        Use(model);
        Current_Amp_Range_Index = 0;
        CSense_Offset_Table = {1, 2, 3, 4, 5, 6};
        Ramp_Offset_Table = {10, 11, 12, 13, 14, 15, 16, 17};
    }

    void Expect_Packet(const std::string& packet)
    {
        // ElementsAre with one entry also demands that the set-up made no other USB transfer.
        EXPECT_THAT(Take(Event::USB), ElementsAre("OUT D9 0000 0000: " + packet));
    }
};

// Periods count in steps of 10 ns, so 4295000 over 1000 points is 43 s. Kept in 32 bits that
// product would shrink to 32704, less than the 60000 at which F101 leaves the fast mode.
TEST_F(Full_Size_Test, MeasuredRuns)
{
    // Of 1000 points. The notes give the estimated feedback and the resistor that it leads to.
    const struct {
        Model model;
        int32_t task;
        int32_t level;
        int32_t period;
        uint32_t range_word;
        uint32_t option_word;
        // The last digit is the entry of the sense offset table. On families 100 and 101,
        // references that end in 5 or 6 belong to the elements of the fast waveform mode, 50000
        // and 4750000.
        int32_t reference;
        const char* packet;
    } cases[] = {
        {F48, 130, 0, 1000, 0x00400, 0xB2, 50001, Packet_3},
        {F48, 130, 2, 1000, 0x00460, 0xB2, 5250003, Packet_3},
        {F48, 130, 3, 1000, 0x08460, 0xB1, 5250003, Packet_4},    // 952 ohms, lifted to 5k
        {F48_V5, 130, 1, 6000, 0x040E0, 0xB1, 5250003, Packet_3}, // 5.7M: 5M, before 500k
        {F48, 130, 1, 6000, 0x08160, 0xB1, 5250003, Packet_3},    // a decade less from version 6
        {F48, 140, 4, 200000, 0x02260, 0xB1, 5250003, Packet_5},  // 762k: 50k before 5M
        {F48, 130, 7, 1000, 0x02460, 0xB1, 5250003, Packet_7},
        {F48, 153, 1, 1000, 0x20840, 0xB2, 550002, Packet_4},
        {F48, 153, 4, 100000, 0x08860, 0xB1, 5250003, Packet_6},
        {F48, 153, 99, 1000, 0x04860, 0xB1, 5250003, Packet_7},

        {F101, 130, 0, 1000, 0x00410, 0xB2, 10001, Packet_2},
        {F101, 130, 2, 1000, 0x00458, 0xB2, 560003, Packet_2},
        {F101, 130, 3, 1000, 0x00478, 0xB2, 5260004, Packet_3},
        {F101, 130, 4, 1000, 0x10878, 0xB1, 5260004, Packet_4}, // 5k, a decade less
        {F101_V5, 130, 4, 1000, 0x08478, 0xB1, 5260004, Packet_4},
        {F101, 130, 0, 100000, 0x100F8, 0xB1, 5260004, Packet_2}, // 100M: 5M before 5k
        {F101, 130, 6, 100000, 0x04878, 0xB1, 5260004, Packet_6}, // 9.5k: 500
        {F101, 130, 10, 1000, 0x03078, 0xB1, 5260004, Packet_7},
        {F101, 130, 3, 4295000, 0x020F8, 0xB1, 5260004, Packet_3}, // 43 s, which must not wrap into a fast run
        {F101, 140, 1, 1000, 0x00418, 0xB2, 60002, Packet_5},
        {F101, 153, 2, 1000, 0x20858, 0xB2, 560003, Packet_4},
        {F101, 153, 7, 1000, 0x02878, 0xB1, 5260004, Packet_7},
        {F101, 220, 5, 1000, 0x00478, 0xB2, 5260004, Packet_5},
        {F101, 130, 0, 40, 0x0046C, 0xB8, 50005, Packet_2},
        {F101, 130, 1, 40, 0x0047A, 0xB8, 4750006, Packet_2},
        {F101, 130, 4, 40, 0x00479, 0xB4, 4750006, Packet_5},
        {F101, 153, 3, 100, 0x00479, 0xB4, 4750006, Packet_3},
        {F101_V5, 130, 2, 40, 0x00469, 0xB4, 50005, Packet_3},
        {F101_V5, 153, 1, 100, 0x0046A, 0xB4, 50005, Packet_2},
        {F101_V5, 153, 2, 100, 0x0047C, 0xB4, 4750006, Packet_3},
        {F101_V1, 130, 1, 40, 0x0046A, 0x04, 50005, Packet_2_Early},

        {F100, 130, 0, 1000, 0x08110, 0x01, 50001, "0C 80 04 A0 02 20 01"}, // 1M: 500k
        {F100, 130, 2, 1000, 0x00450, 0x02, 550002, "0C 80 09 80 01 10 02"},
        {F100, 130, 5, 1000, 0x08870, 0x01, 5250003, "0B 40 07 A0 01 10 10"}, // 952: 500
        {F100, 130, 10, 1000, 0x03070, 0x01, 5250003, "0F FF 0F FF 01 10 00"},
        {F100, 140, 3, 1000, 0x00470, 0x02, 5250003, Packet_5},
        {F100, 153, 0, 1000, 0x10210, 0x01, 50001, "0C 80 04 A0 02 20 01"},
        {F100, 130, 2, 40, 0x00474, 0x04, 4750006, "0C 80 09 80 01 10 02"},
        {F100, 130, 5, 40, 0x00471, 0x04, 4750006, "0B 40 07 A0 01 10 08"},
    };
    // Each row starts from a fresh tester. Without that, a word equal to the one of the row before
    // would carry the mark of a repeat, and the fast mode of one row could reach the next.
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(row.model) << " task " << row.task << " level "
                                        << row.level << " period " << row.period);
        Use_Trimmed(row.model);
        request.Task_Code = row.task;
        // Level 99 of family 48 lies far beyond the table, and the set-up still has to give
        // complete words and the last packet.
        Set_Up_Run(row.level, row.period);
        EXPECT_EQ(Range_Word(), row.range_word);
        EXPECT_EQ(Option_Word(), row.option_word);
        EXPECT_EQ(request.Reference_Value, row.reference);
        Expect_Packet(row.packet);
    }
}

// The level is chosen so that its own packet, Packet_5 on F48 and Packet_4 on F101, is none of
// those expected. A set-up that ignored the task or the fixed range would therefore fail here.
TEST_F(Full_Size_Test, ASinglePointAndAFixedRangeTakeTheirOwnPackets)
{
    // At level 4, whose own packet would be that of selector 5 on family 48 and of selector 4 on family 101.
    const struct {
        Model model;
        int32_t task, fixed;
        const char* packet;
    } cases[] = {{F48, 142, 0, Packet_7}, {F48, 130, 1, Packet_3}, {F101, 142, 0, Packet_7}, {F101, 130, 1, Packet_2}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.model) + " task " + std::to_string(row.task));
        Use_Trimmed(row.model);
        request.Task_Code = row.task;
        request.Fixed_Range_Packet = row.fixed;
        Set_Up_Run(4, 1000);
        Expect_Packet(row.packet);
    }
}

// In MeasuredRuns the option words of these families end in 1, 2, 4 or 8. With the return off that
// last digit must be 0, in the normal mode (0xB2 becomes 0xB0) and in the fast mode (0xB4 becomes
// 0xB0).
TEST_F(Full_Size_Test, AReturnSwitchedOffLeavesTheReturnPathOpen)
{
    const struct {
        Model model;
        int32_t level, period;
        uint32_t option_word;
    } cases[] = {{F48, 1, 1000, 0xB0},
                 {F101, 1, 1000, 0xB0},
                 {F101, 4, 40, 0xB0},
                 {F100, 2, 1000, 0x800000}}; // Family 100's word is then 0, the word last sent, and so marked.
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.model) + " level " + std::to_string(row.level));
        Use_Trimmed(row.model);
        // Has to come after Use_Trimmed, which turns both switches on.
        request.Return_Switch = 0;
        Set_Up_Run(row.level, row.period);
        EXPECT_EQ(Option_Word(), row.option_word);
    }
}

// 0.0525 C over a quarter of 53 s asks for more than 500 ohms, and with the largest division of level 10 more than the
// 5 megohms that the family has: it goes to level 1's path.
TEST_F(Full_Size_Test, Family100LeavesItsLargestDivisionForLevel1WhenTheFeedbackWouldBeTooLarge)
{
    Use_Trimmed(F100);
    // The period of 5300000 steps of 10 ns over 1000 points makes the 53 s. A quarter of that is
    // 13.25 s, and 0.0525 C in that time is a current of about 4 mA.
    Set_Up_Run(10, 5'300'000);
    // The set-up writes the level that it really used back into the request, so a caller must read
    // it from there and not go by the 10 that it asked for.
    EXPECT_EQ(request.Amplification_Level, 1);
    EXPECT_EQ(Range_Word(), 0x020F0U);
}

TEST_F(Full_Size_Test, TheOptionWordConnectsTheDriveAndTheBuiltInSamples)
{
    // With the drive switched off and the built-in ferroelectric B.
    const struct {
        Model model;
        int32_t amplifier_mode;
        uint32_t amplifier_id;
        uint32_t measured;
        uint32_t output;
        // The 0 can stand for a missing range because no word expected in this column is 0.
        uint32_t low_resistance; ///< 0 where there is no such range.
    } cases[] = {
        {F48, 0, 0, 0x042B2, 0x0C2B0, 0},
        {F48, 1, 0, 0x34232, 0x3C230, 0},
        {F48, 1, Amplifier_500V, 0x342B2, 0x1C2B0, 0},
        {F101, 0, 0, 0x042B2, 0x0C2B0, 0x042B1},
        {F101, 1, 0, 0x34232, 0x3C230, 0x34231},
        {F102, 1, Amplifier_500V, 0x342B2, 0x3C2B0, 0x342B1},
        {F101_V1, 1, 0, 0x1A301, 0x2A300, 0x1A301},
        {F100, 1, 0, 0x0A701, 0x2A300, 0x1A301},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.model) + " mode " + std::to_string(row.amplifier_mode));
        Use_Trimmed(row.model);
        Internal_Amplifier_ID = row.amplifier_id;
        request.Amplifier_Mode = row.amplifier_mode;
        request.Drive_Switch = 0;
        request.Internal_Reference_4 = 1;
        // The three set-ups of a row run on one tester, one after the other. Words that follow
        // each other in a row differ, so none of them carries the repeat mark. On F101_V1 the
        // first and third are equal, and only the output between them keeps the third unmarked.
        Set_Up_Run(1, 1000);
        EXPECT_EQ(Option_Word(), row.measured);
        Setup_Task_Options(request, header, false);
        EXPECT_EQ(Option_Word(), row.output);
        // Asked first and kept, because the call rewrites the header, and its option word means
        // something here only if the range exists.
        const bool supported = Setup_Range_Config(request, header).has_value();
        EXPECT_EQ(supported ? Option_Word() : 0, row.low_resistance);
    }
}

// The range words are those of the largest sense element in MeasuredRuns: 1120 is 0x460, as on F48
// at level 2, and 1144 is 0x478, as on F101 at level 3.
TEST_F(Full_Size_Test, AnOutputTakesTheLeastSensitiveRange)
{
    for (const auto& [model, range_word] : {std::pair{F48, 1120U}, {F103, 1144U}}) {
        Use_Trimmed(model);
        Setup_Task_Options(request, header, true);
        EXPECT_EQ(Option_Word(), 0x81D0U);
        EXPECT_EQ(Range_Word(), range_word);
        // Entry 7 of the ramp table, which belongs to the packet checked next. Packet and offset
        // have to change together.
        EXPECT_EQ(Drive_Offset, 17);
        Expect_Packet(Packet_7);
    }

    Use_Trimmed(F100);
    Setup_Task_Options(request, header, true);
    EXPECT_EQ(Range_Word(), 1136U);
    // Family 100 sets up the same output without sending a packet, so the log has to stay empty.
    EXPECT_THAT(Take(Event::USB), testing::IsEmpty());
}

TEST_F(Full_Size_Test, LowResistanceRanges)
{
    const struct {
        Model model;
        int32_t asked;
        // The level after the set-up, the gain as numerator and divisor, and the range word.
        std::array<int32_t, 4> level_gain_and_word;
        const char* packet;
    } cases[] = {
        {F100, 9, {7, 1, 1000, 0x4850}, Packet_2_Early},
        {F100, -1, {0, 9090, 1, 0x200D0}, Packet_2_Early},
        {F101, 2, {2, 9901, 100, 0x10110}, Packet_2},
        {F101_V1, 8, {7, 1, 100, 0x9010}, Packet_2_Early},
    };
    // Levels are held within 0 to 7: 9 and 8 become 7, -1 becomes 0, and 2 stays as it is.
    for (const auto& [model, asked, expected, packet] : cases) {
        Use_Trimmed(model);
        // Both flags are set beforehand because the set-up has to clear them. If one stayed on, a
        // low resistance run would go on with the settings of the fast waveform mode.
        Fast_Waveform_Mode = Previous_Fast_Mode = true;
        request.Amplification_Level = asked;
        const std::optional<Header_Setup> setup = Setup_Range_Config(request, header);
        ASSERT_TRUE(setup.has_value());
        EXPECT_EQ(setup->sequencer_constant, What_Is_Tester_USD()->Normal_Run_Constant);
        EXPECT_EQ((std::array{request.Amplification_Level, request.Range_Gain_Numerator, request.Range_Gain_Divisor,
                              static_cast<int32_t>(Range_Word())}),
                  expected);
        EXPECT_FALSE(Fast_Waveform_Mode || Previous_Fast_Mode);
        EXPECT_EQ(Charge_Polarity, -1);
        Expect_Packet(packet);
    }
}

// Bit 23 marks a word equal to the one sent before, and each word is judged by itself. In the
// second run only the option word repeats, in the third both do. The comparison leaves the mark
// out: 0xB2 after 0x8000B2 is still a repeat.
TEST_F(Full_Size_Test, ARepeatedWordIsMarkedUntilTheTesterIsReset)
{
    Use_Trimmed(F48);
    Set_Up_Run(0, 1000);
    Set_Up_Run(1, 1000);
    EXPECT_THAT((std::array{Option_Word(), Range_Word()}), ElementsAre(0x8000B2, 0x440));
    Set_Up_Run(1, 1000);
    EXPECT_THAT((std::array{Option_Word(), Range_Word()}), ElementsAre(0x8000B2, 0x800440));
    // A reset tester no longer holds the words, so what was last sent has to be forgotten with it.
    // Otherwise the next run would be marked as a repeat.
    Reset_Tester_Device();
    Set_Up_Run(1, 1000);
    EXPECT_THAT((std::array{Option_Word(), Range_Word()}), ElementsAre(0xB2, 0x440));
}

TEST_F(Full_Size_Test, AChangeOfTheWaveformModeSwitchesTheRecordAndDropsTheCompensation)
{
    Use_Trimmed(F101);
    Compensation_DAC_1_Value = Compensation_DAC_2_Value = 5;
    // At 1000 points, 60 is the shortest period that stays in the normal mode. The mode does not
    // change here, so the compensation is kept.
    EXPECT_EQ(Set_Up_Run(0, 60), What_Is_Tester_USD()->Normal_Run_Constant);
    EXPECT_EQ(Compensation_DAC_1_Value, 5);

    // One step shorter is a fast run. The change swaps the capability record and the sense
    // calibration, so a pointer or a highest level fetched before this call is out of date after
    // it.
    EXPECT_EQ(Set_Up_Run(0, 59), What_Is_Tester_USD()->Short_Run_Constant);
    EXPECT_EQ(What_Is_Tester_USD()->Max_Amplification_Level, 3);
    EXPECT_EQ(&ADC_Calibration.Selected_Sense(), &ADC_Calibration.fast_sense);
    // The two values combined by OR are 0 only if both are.
    EXPECT_EQ(Compensation_DAC_1_Value | Compensation_DAC_2_Value, 0);

    // The period of 100000 alone would never give the fast mode. The options force it, and they
    // also overrule the level, which falls from 3 to 0.
    Host_Options = {.Force_Fast_Mode = 1, .Force_Fast_TIA_Range = 1};
    Set_Up_Run(3, 100000);
    EXPECT_FALSE(Long_Acquisition);
    EXPECT_EQ(request.Amplification_Level, 0);
    EXPECT_EQ(Range_Word(), 0x47CU);
}

TEST_F(Full_Size_Test, Family100RaisesTheLevelOfALongRun)
{
    const struct {
        int32_t period;
        int32_t level;
        // Whether the family, and not the caller, decided the level.
        bool imposed;
    } cases[] = {{6000, 2, true}, {30000, 3, true}, {5000, 1, false}};

    Use_Trimmed(F100);
    // The short run comes last on purpose. The tester is not started afresh between rows, so the
    // row of 5000 shows that a minimum imposed by an earlier run is taken away again.
    for (const auto& [period, level, imposed] : cases) {
        Set_Up_Run(1, period);
        EXPECT_EQ(request.Amplification_Level, level);
        EXPECT_EQ(Minimum_Level_Imposed, imposed);
        EXPECT_EQ(Minimum_Amplification_Level, imposed ? level : 0);
    }
}

TEST_F(Full_Size_Test, TheDriveOffsetFollowsThePacketWhichMustArrive)
{
    Use_Trimmed(F101);
    Set_Up_Run(5, 1000);
    // Entry 5 of the ramp table, the one of the level's own packet. The fixed range below sends
    // Packet_2 instead, and the offset goes with it to entry 2, which is 12.
    EXPECT_EQ(Drive_Offset, 15);
    request.Fixed_Range_Packet = 1;
    EXPECT_EQ(Set_Up(5, 1000).fault, 0);
    EXPECT_EQ(Drive_Offset, 12);

    // A packet that does not arrive has to fail the whole set-up with fault 7, because the tester
    // would otherwise measure in a range that the driver does not know of.
    world.Fail("OUT D9");
    EXPECT_EQ(Set_Up(5, 1000).fault, 7);
}

TEST_F(Full_Size_Test, TheGainTableFollowsTheLastSetUp)
{
    const struct {
        Model model;
        int32_t task;
        int32_t level;
        int32_t period;
        // Levels 0 and 1 share a gain, and higher levels divide it by 10 for each step, cut to a
        // whole number: 909100000 over 10 to the power of 6 is -909 at level 7. Rows of level 0 on
        // F48 and of F101_V5 start this division later.
        std::array<int32_t, 5> gains; ///< Of levels 0, 1, 2, 5 and 7.
        // The gain of the third row at the full scale would be 9091000000, too large for 32 bits.
        // Gain and scale are both divided by 10, which leaves their quotient unchanged, so the two
        // must always be used together.
        int32_t scale_divided_by;
    } cases[] = {
        {F48, 130, 0, 1000, {-10000000, -10000000, -10000000, -10000, -100}, 1},
        {F48, 130, 1, 6000, {-99010000, -99010000, -9901000, -9901, -99}, 1},
        {F101, 130, 0, 100000, {-909100000, -909100000, -90910000, -90910, -909}, 10},
        {F101, 153, 7, 1000, {-1000000000, -1000000000, -100000000, -100000, -1000}, 1},
        {F101_V5, 153, 2, 100, {-90075, -90075, -1000000, -1000, 0}, 1},
        {F101, 153, 2, 100, {-1000000, -1000000, -100000, -1000, 0}, 1},
    };
    for (const auto& row : cases) {
        Use_Trimmed(row.model);
        request.Task_Code = row.task;
        Set_Up_Run(row.level, row.period);
        // The table depends on the set-up just made and not on the tester alone, so it has to be
        // fetched again after each one.
        const auto [gains, scale] = Effective_Range_Table();
        EXPECT_EQ((std::array{gains[0], gains[1], gains[2], gains[5], gains[7]}), row.gains);
        EXPECT_EQ(scale, What_Is_Tester_USD()->Gain_Scale / row.scale_divided_by);
    }
}

} // namespace
} // namespace qmb::test
