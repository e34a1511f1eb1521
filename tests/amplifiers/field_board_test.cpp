/*
 * Checks the voltage outputs, the ADC and the relays of the field board, and above all what is
 * left behind when a transfer fails. The fixture fits the board and selects the tester; the tests
 * then compare the driver's answers with the simulated board's real volts and relays.
 */
#include "accessories/amplifiers/field_board.h"

#include <cmath>

#include "tests/amplifiers/amplifier_test.h"

namespace qmb::test {
namespace {

class Field_Board : public Amplifier_Test {
protected:
    // Members are initialised before this body runs, so `board` is already fitted when Select()
    // looks for it.
    Field_Board() { Select(); }

    sim::Field_Board& board = tester->Fit<sim::Field_Board>();
};

TEST_F(Field_Board, Volts_Become_Offset_Binary_Codes_Without_Wrapping)
{
    // Zero volts is code 0x8000 and 10.036 V is the full half scale of 32768 steps. So 5.018 V
    // gives 49152 or C0 00, and 10.03 V gives 32768 + 32748 = 65516 or FF EC. At +10.036 V the sum
    // would be 65536, one too many for 16 bits, so it stays at FF FF.
    const struct {
        double volts;
        uint32_t channel;
        std::string dac, code;
    } rows[] = {{0, 0, "20", "80 00"},      {10.03, 1, "24", "FF EC"},   {-1, 2, "44", "73 3F"},
                {10.036, 5, "C0", "FF FF"}, {-10.036, 6, "E0", "00 00"}, {5.018, 99, "E4", "C0 00"}};
    for (const auto& [volts, channel, dac, code] : rows) {
        EXPECT_EQ(Set_Voltage_on_I2C_DAC(volts, channel), 1U);
        EXPECT_THAT(Take(Writes_And_Waits),
                    ElementsAre("W " + dac + ": 00 " + code, "W " + dac + ": 30 " + code, "sleep 10"));
    }
}

TEST_F(Field_Board, Only_Accepted_Volts_Are_Set_And_Remembered)
{
    ASSERT_EQ(Set_Voltage_on_I2C_DAC(2.5, 3), 1U);
    Take(Everything);
    EXPECT_EQ(Set_Voltage_on_I2C_DAC(1, 4), 0U);
    EXPECT_THAT(Take(Everything), IsEmpty());
    // The first two lie just beyond the limit of 10.036. NaN compares false with any bound, so a
    // check for "too large" or "too small" alone would let it through.
    for (const double volts : {10.04, -10.04, std::nan("")}) {
        EXPECT_EQ(Set_Voltage_on_I2C_DAC(volts, 3), 0U);
        EXPECT_EQ(Last_Error(), 24);
    }
    // The second of the two writes for channel 0 fails, so 7 V must not replace the remembered 2.5
    // V on channel 3.
    world.Fail("W 20: 30");
    EXPECT_EQ(Set_Voltage_on_I2C_DAC(7, 0), 0U);

    EXPECT_NEAR(board.volts[3], 2.5, 0.001);
    EXPECT_EQ(Last_I2C_DAC_Volts, 2.5);
    EXPECT_EQ(Last_I2C_DAC_Channel, 3U);
}

TEST_F(Field_Board, The_ADC_Reads_One_Channel_And_Is_Always_Released)
{
    board.volts[2] = 1.28;
    board.volts[3] = 5;
    double volts = -1;
    EXPECT_TRUE(Read_Voltage_on_I2C_DAC(&volts, 2));
    EXPECT_DOUBLE_EQ(volts, 1.28);
    EXPECT_THAT(Take(Event::I2C),
                ElementsAre("P 34", "W 34: 01", "R 34 [1]", "W 34: 01 FB", "W 90: 00", "R 90 [2]", "W 34: 01 FF"));

    // Each Fail replaces the one before: if `R 34` still failed, the second row would end in 53
    // instead of 52. After any of them the volts are 0, not the earlier 1.28, and the channel is
    // off the ADC again.
    for (const auto& [transfer, error] : {std::pair{"R 34", 53}, {"W 34: 01 FB", 52}, {"W 90", 52}, {"R 90", 53}}) {
        world.Fail(transfer);
        EXPECT_FALSE(Read_Voltage_on_I2C_DAC(&volts, 2)) << transfer;
        EXPECT_EQ(volts, 0);
        EXPECT_EQ(Last_Error(), error);
        EXPECT_FALSE(board.On_ADC(2));
    }
}

TEST_F(Field_Board, Relays_Follow_And_Report_Failures)
{
    EXPECT_EQ(Get_I2C_DAC_Relay(1), 1U);
    // The state comes first and the channel second; channel 9 reaches relay 1.
    EXPECT_TRUE(Set_I2C_DAC_Relay(0, 9));
    EXPECT_FALSE(board.Relay_Closed(1));
    EXPECT_EQ(Get_I2C_DAC_Relay(1), 0U);

    for (const char* transfer : {"P 32", "W 32: 03", "R 32", "W 32: 01 FF"}) {
        world.Fail(transfer);
        EXPECT_FALSE(Set_I2C_DAC_Relay(1, 1)) << transfer;
        EXPECT_FALSE(board.Relay_Closed(1));
    }
    world.Fail("R 30");
    EXPECT_EQ(Get_I2C_DAC_Relay(0), 0U);
}

// Pins that were made outputs before hold the relay's state, whether or not they can be made outputs again.
TEST_F(Field_Board, A_Closed_Relay_Reads_As_Closed_When_Its_Pins_Cannot_Be_Set_Up)
{
    ASSERT_TRUE(Set_I2C_DAC_Relay(1, 1));
    // Just the read of the pins decides the answer. When it fails the relay is reported as open,
    // although it is still closed, as the last line shows.
    for (const auto& [transfer, closed] : {std::pair{"W 32: 03", 1U}, {"P 32", 1U}, {"R 32", 0U}}) {
        world.Fail(transfer);
        EXPECT_EQ(Get_I2C_DAC_Relay(1), closed) << transfer;
    }
    world.fails = nullptr;
    EXPECT_TRUE(board.Relay_Closed(1));
}

using Field_Board_Without_A_Bus = Amplifier_Test;

// A tester without an accessory bus has no relay to read, and is not asked for one.
TEST_F(Field_Board_Without_A_Bus, Reads_Every_Relay_As_Open_Without_A_Transfer)
{
    Start_With(0xFE66, 1);
    Select();
    Take(Everything);
    const int32_t error = Last_Error();
    EXPECT_EQ(Get_I2C_DAC_Relay(1), 0U);
    EXPECT_THAT(Take(Everything), IsEmpty());
    EXPECT_EQ(Last_Error(), error);
}

TEST_F(Field_Board, A_Relay_Opens_Even_When_Its_Pins_Cannot_Be_Set_Up_Or_Read)
{
    for (const char* transfer : {"W 32: 03", "R 32"}) {
        ASSERT_TRUE(Set_I2C_DAC_Relay(1, 1));
        world.Fail(transfer);
        // The call reports the failure and opens the relay all the same.
        EXPECT_FALSE(Set_I2C_DAC_Relay(0, 1)) << transfer;
        world.fails = nullptr;
        EXPECT_FALSE(board.Relay_Closed(1)) << transfer;
        EXPECT_FALSE(board.On_ADC(1)) << transfer;
    }
    Take(Everything);
    world.Fail("P 32");
    EXPECT_FALSE(Set_I2C_DAC_Relay(0, 1));
    EXPECT_THAT(Take(Event::I2C_Write), IsEmpty()) << "an expander that does not answer is left alone";
}

TEST_F(Field_Board, Unload_Leaves_Every_Channel_At_Zero_And_Open)
{
    // The results are not checked, because channel 4 takes no voltage.
    for (uint32_t channel = 0; channel < 8; ++channel)
        Set_Voltage_on_I2C_DAC(3, channel);
    Unload();
    EXPECT_THAT(board.volts, Each(0.0));
    for (size_t channel = 0; channel < 8; ++channel)
        EXPECT_FALSE(board.Relay_Closed(channel));
}

} // namespace
} // namespace qmb::test
