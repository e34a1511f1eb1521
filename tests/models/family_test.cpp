// What every family does in its own way, and the set-ups of all but families 48 and 100 to 103.
#include "common/amplifier_state.h"
#include "common/drive_offset.h"
#include "common/run_state.h"
#include "tester/calibration.h"
#include "tests/models/model_test.h"

namespace qmb::test {
namespace {

using Family_Test = Model_Test;

// The two functions part only in the rows of families 50 and 60. F50 at period 1 on the fast clock
// gives 0 from the first and 1 from the variant, so a caller cannot swap one for the other.
TEST_F(Family_Test, TimebaseDivisors)
{
    const struct {
        Model model;
        int32_t period;
        bool fast_clock;
        int32_t divisor;
        int32_t variant;
    } cases[] = {
        {F120, 100, false, 200, 200},  {F110, 10000, false, 400, 400},
        {F80, 5000, true, 200, 200},   {F90, 100, false, 4, 4},
        {F45, 1000, true, 9, 9},       {F46, 100, false, 1, 1},
        {F50, 1, true, 0, 1},          {F50, 3, true, 2, 1},
        {F60, 5000, true, 5000, 5},    {F51, 5000, false, 200, 200},
        {F50, 1, false, 40, 1},        {F48, 10, true, 0x1000003, 0x1000003},
        {F100, 1000, false, 399, 399}, {F101, 0, true, 0x1000001, 0x1000001},
        {F133, 1000, false, 10, 10},
    };
    for (const auto& [model, period, fast_clock, divisor, variant] : cases) {
        SCOPED_TRACE(testing::PrintToString(model) + " period " + std::to_string(period));
        Use(model);
        EXPECT_EQ(Get_Timebase_Divisor(period, fast_clock), divisor);
        EXPECT_EQ(Get_Timebase_Divisor_Variant(period, fast_clock), variant);
    }

    // The limit lies between two neighbouring periods. INT32_MAX is tried as well, because a
    // product that overflowed on the way could bring a huge period back under the limit.
    Use(F101);
    EXPECT_TRUE(Period_Fits_Timebase(41943042));
    EXPECT_FALSE(Period_Fits_Timebase(41943043));
    EXPECT_FALSE(Period_Fits_Timebase(INT32_MAX));
}

// Each ratio is the full scale of a level over that of the level before. On F101 the elements of
// 10000, 60000, 560000 and 5260000 give 60000 / 10000 = 6, then 9.333 and 9.393. From there on the
// element stays the same and the gain steps by 10.
TEST_F(Family_Test, StepRatiosFollowTheElementsAndThenTheGains)
{
    const struct {
        Model model;
        bool fast;
        std::vector<double> ratios; ///< From level 1 to the one above the last.
    } cases[] = {
        {F120, false, {11, 1}},
        {F110, false, {11, 10.014, 1}},
        {F50, false, {21, 1}},
        {F70, false, {5, 10, 10, 20, 1}},
        {F90, false, {48, 10, 10, 10, 10, 1}},
        {F45, false, {11, 5.273, 10, 10, 10, 10, 10, 1}},
        {F46, false, {11, 10.091, 1}},
        {F48, false, {11, 9.545, 10, 10, 10, 10, 10, 1}},
        {F100, false, {10, 11, 9.545, 10, 10, 10, 10, 10, 10, 10, 1}},
        {F101, false, {6, 9.333, 9.393, 10, 10, 10, 10, 10, 10, 10, 1}},
        {F100, true, {10.884, 0.092, 950, 10, 10, 10, 1}},
        {F133, false, {10}},
    };
    for (const auto& [model, fast, expected] : cases) {
        Use(model);
        Fast_Waveform_Mode = fast;
        std::vector<double> ratios;
        // The count of ratios so far, plus one, is the level asked for, so the list starts at
        // level 1. It stops at the expected length, which Pointwise needs to be equal on both
        // sides.
        while (ratios.size() < expected.size())
            ratios.push_back(Range_Step_Ratio(static_cast<int32_t>(ratios.size() + 1)));
        EXPECT_THAT(ratios, testing::Pointwise(testing::DoubleNear(0.001), expected)) << testing::PrintToString(model);
    }
}

TEST_F(Family_Test, RangeValues)
{
    Use(F101);
    EXPECT_EQ(Get_Range_Value(4), 8000);
    // Indices off both ends are legal input: -1 still gives a value, and 13 comes back as it went
    // in.
    EXPECT_EQ(Get_Range_Value(-1), 80);
    EXPECT_EQ(Get_Range_Value(13), 13);
    Use(F45);
    EXPECT_EQ(Get_Range_Value(4), 800);
    // On family 45 the two look-ups differ for the same index: 800 by the family's own table, but
    // 8000 by index, which is what F101 gives for 4.
    EXPECT_EQ(Range_Value_By_Index(4), 8000);
}

TEST_F(Family_Test, MeasuredRuns)
{
    const struct {
        Model model;
        int32_t level;
        int32_t amplifier_mode;
        // The range words with a mirrored note have the bits of each byte reversed while the bytes
        // keep their places: in 0x0401, 04 becomes 20 and 01 becomes 80, which gives 0x2080.
        uint8_t level_byte;
        uint32_t range_word;
        uint32_t option_word;
        int32_t reference;
        int32_t polarity;
    } cases[] = {
        {F120, 1, 0, 1, 0, 0, 1100001, -1},
        {F110, 2, 0, 2, 0, 0, 1100000, -1},
        {F50, 0, 0, 0, 0, 0, 50001, 1},
        {F51, 1, 0, 1, 0, 0, 1100002, 1},
        {F70, 4, 0, 4, 0, 0, 4700001, -1},
        {F80, 0, 0, 0x00, 0, 0, 100001, 1},
        {F80, 1, 2, 0xE4, 0, 0, 4800002, -1},
        {F80, 2, 0, 0xD4, 1, 0, 4800002, -1},
        {{0xFE65, 5}, 5, 0, 0x4C, 1, 0, 4800002, -1},
        {F80, 6, 0, 0x50, 1, 0, 4800002, -1},
        {F90, 0, 0, 0x90, 0, 0x04, 100001, 1},
        {F90, 1, 1, 0xD0, 0, 0x34, 4800002, 1},
        {F90, 0, 2, 0xA4, 0, 0x04, 100001, -1},
        {F90, 3, 0, 0xCC, 1, 0x04, 4800002, -1},
        {F45, 0, 0, 0, 0x2080, 0, 100001, 1},   // 0x0401, mirrored
        {F46, 1, 0, 1, 0x2090, 0, 110002, 1},   // 0x0409
        {F45, 4, 1, 4, 0x0C59, 0, 5800003, -1}, // 0x309A
        {F45, 7, 0, 7, 0x2039, 0, 5800003, -1}, // 0x049C
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.model) + " level " + std::to_string(row.level));
        Use(row.model);
        Current_Amp_Range_Index = 0;
        // The offsets are small and all different, so the last digit of the reference tells which
        // entry was added: 5800003 is the element of 5800000 with the third entry. The 1100000 of
        // F110 had none added.
        CSense_Offset_Table = {1, 2, 3};
        request.Amplifier_Mode = row.amplifier_mode;
        Set_Up_Run(row.level, 1000);
        EXPECT_EQ(header.level, row.level_byte);
        EXPECT_EQ(Range_Word(), row.range_word);
        EXPECT_EQ(Option_Word(), row.option_word);
        EXPECT_EQ(request.Reference_Value, row.reference);
        EXPECT_EQ(request.Reference_Scale, 1000);
        EXPECT_EQ(request.Family_Setup_Value, -1);
        EXPECT_EQ(Charge_Polarity, row.polarity);
        // The two globals must agree after every set-up: a negative polarity goes with the TIA and
        // a positive one without it.
        EXPECT_EQ(TIA_Mode, row.polarity < 0);
    }
}

// An output measures nothing, so the family picks the level itself. Level 2 is asked for in each
// row, and the request must come back with the family's own choice, such as 1 on F120 and 3 on
// F80.
TEST_F(Family_Test, Outputs)
{
    const struct {
        Model model;
        uint8_t level_byte;
        uint32_t range_word;
        uint32_t option_word;
        int32_t level;
        int32_t drive_offset;
    } cases[] = {
        {F120, 1, 0x100, 0, 1, 11}, {F110, 1, 0x100, 0, 1, 11},    {F60, 1, 0, 0, 1, 11},      {F70, 3, 0, 0, 2, 13},
        {F80, 68, 1, 0, 3, 13},     {F90, 68, 1, 0x820000, 3, 13}, {F45, 2, 0x203F, 0, 2, 12}, // 0x04FC, mirrored
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.model));
        Use(row.model);
        Current_Amp_Range_Index = 0;
        // Entry k holds 10 + k, so the drive offset names the entry that was used: 13 is entry 3.
        Ramp_Offset_Table = {10, 11, 12, 13};
        request.Amplification_Level = 2;
        request.Amplifier_Mode = 2;
        request.Internal_Reference_4 = 1;
        Setup_Task_Options(request, header, false);
        EXPECT_EQ(header.level, row.level_byte);
        EXPECT_EQ(Range_Word(), row.range_word);
        EXPECT_EQ(Option_Word(), row.option_word);
        EXPECT_EQ(request.Amplification_Level, row.level);
        EXPECT_EQ(Drive_Offset, row.drive_offset);
        // An empty result is how these families say that they have no low resistance range.
        EXPECT_EQ(Setup_Range_Config(request, header), std::nullopt);
    }
}

TEST_F(Family_Test, Family70GoesOnWithAWaveformAtItsOwnLevelByte)
{
    Use(F70);
    Ramp_Offset_Table = {10, 11, 12, 13};
    Drive_Offset = 5;
    // A waveform that goes on must not jump, so the offset of 5 set above has to survive although
    // the table offers 10 to 13.
    request.Waveform_Continue = 1;
    Setup_Task_Options(request, header, false);
    EXPECT_EQ(header.level, 6);
    EXPECT_EQ(Drive_Offset, 5);
}

TEST_F(Family_Test, Family50TellsAShortRunWithoutWrappingAndFamily60LeavesThePolarity)
{
    Use(F50);
    const Tester_Capability_Record& tester = *What_Is_Tester_USD();
    // If both constants were equal, the expectations below would pass whatever the set-up chose.
    ASSERT_NE(tester.Short_Run_Constant, tester.Normal_Run_Constant);
    EXPECT_EQ(Set_Up_Run(0, 9), tester.Short_Run_Constant);
    EXPECT_EQ(Set_Up_Run(0, 10), tester.Normal_Run_Constant);
    // With the default 1000 points the product is 4294968000, which is 704 more than 2 to the
    // power of 32. Kept in 32 bits it would look shorter than the 9000 of the short run above.
    EXPECT_EQ(Set_Up_Run(0, 4294968), tester.Normal_Run_Constant);
    request.Task_Code = 153;
    // Task 153 has its own limit: a single point of one less than twice the threshold still counts
    // as short.
    EXPECT_EQ(Set_Up_Run(0, 2 * tester.Fast_Pulse_Threshold - 1, 1), tester.Short_Run_Constant);

    Use(F60);
    // Planted beforehand, so that a set-up that wrote 1 here would be seen.
    Charge_Polarity = -1;
    Set_Up_Run(0, 1000);
    EXPECT_EQ(Charge_Polarity, -1);
}

TEST_F(Family_Test, Family70RefusesAHeadThatIsNotInVirtualGround)
{
    uint8_t flags = 0x03;
    // The reply holds the flags by reference, so a later assignment to the variable changes what
    // the next read returns.
    Use(F70).on_in[0xC1] = [&](sim::Setup_Packet, size_t) { return sim::Bytes{0, 0, 0, 0, flags}; };
    EXPECT_EQ(Setup_Task_Options(request, header, false), 51);
    EXPECT_EQ(Set_Up(0, 1000).fault, 51);

    flags = 0x05;
    EXPECT_EQ(Set_Up(0, 1000).fault, 0);
    // The accepted flags 0x05 also change the scale, from the 1000 that F70 has in MeasuredRuns to
    // 10.
    EXPECT_EQ(request.Reference_Scale, 10);
    EXPECT_EQ(Setup_Task_Options(request, header, false), 0);

    // The number is how many reads succeed before one fails. Fault 7 in both rounds shows that the
    // set-up reads the flags at least twice and checks each of these reads.
    for (const int reads_that_pass : {0, 1}) {
        world.Fail("IN C1", reads_that_pass);
        EXPECT_EQ(Set_Up(0, 1000).fault, 7);
    }
}

TEST_F(Family_Test, Family80KeepsTheIntegratorBehindAGentleAmplifier)
{
    Use({0xFE65, 3});
    request.Amplifier_Mode = 2;
    HV_Interface_Detected = true;
    Set_Up_Run(1, 1000);
    EXPECT_EQ(header.level, 0x64);
    EXPECT_EQ(Range_Word(), 1U);

    request.Task_Code = 140;
    // Leakage on the integrator turns the level byte from 0x64 to 0x40 and clears the range word.
    Setup_Task_Header(request, {.points = 10, .period = 1000, .leakage_on_integrator = true}, header);
    EXPECT_EQ(header.level, 0x40);
    EXPECT_EQ(Range_Word(), 0U);
    // This run does not ask for the integrator, yet keeps 0x40 with an amplifier gain of 10. Task
    // 140 is still set from the step before.
    External_Amp_Gain = 10;
    Set_Up_Run(1, 1000);
    EXPECT_EQ(header.level, 0x40);
}

TEST_F(Family_Test, Family90MarksARepeatedOptionWord)
{
    Use(F90);
    Current_Amp_Range_Index = 0;
    request.Internal_Reference_1 = request.Internal_Reference_2 = 1;
    // The second word is the first with bit 8 added, since the same word was sent before. The
    // third equals the second, so the mark stays on and does not toggle.
    for (const uint32_t word : {0xC02000, 0xC02100, 0xC02100}) {
        Set_Up_Run(0, 1000);
        EXPECT_EQ(Option_Word(), word);
    }
}

TEST_F(Family_Test, Family45SwitchesItsPathInTheRangeWord)
{
    Use(F45);
    request.Drive_Switch = 2;
    request.Return_Switch = 0;
    request.Internal_Reference_1 = request.Internal_Reference_2 = 1;
    Set_Up_Run(1, 1000);
    EXPECT_EQ(Range_Word(), 0x8392U); // 0xC149, mirrored
    EXPECT_EQ(request.Applied_Level, 1);

    // Assigning a new request also clears the internal references and the task code left by the
    // first half.
    request = {.Drive_Switch = 1, .Return_Switch = 1};
    Setup_Task_Header(request, {.largest_sense_element = true, .unmeasured = true}, header);
    EXPECT_EQ(Range_Word(), 0x209EU); // 0x0479
    // No offset table is filled in this test, so the reference is the bare largest element, the
    // one that reads 5800003 in MeasuredRuns.
    EXPECT_EQ(request.Reference_Value, 5800000);
}

} // namespace
} // namespace qmb::test
