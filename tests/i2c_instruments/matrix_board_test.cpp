/*
 * Checks the matrix board driver against a simulated board: the bytes each call sends, what
 * reaches the record, and the code each failure returns. The driver keeps a record of its own,
 * which the fixture refers to, and can also fill a copy passed by the caller. Tests change the
 * simulated status and memory directly to tell values read from the board from values remembered
 * in the record.
 */
#include <cstring>

#include "tests/i2c_instruments/instrument_test.h"

namespace qmb::test {
namespace {

class Matrix_Board : public Instrument_Test {
protected:
    KVT_8876_Matrix_Board_Record& record = *Get_KVT_8876_VStik_Matrix_Board();
};

TEST_F(Matrix_Board, ResetIdentifiesItAndPutsRelaysAndDACsAtRest)
{
    Reset_KVT_8876_Matrix_Board();
    EXPECT_THAT(Take_At({0xD8}), ElementsAre("W D8: 04 CF 20", "W D8: 06 C8 20 00 00", "W D8: 06 C8 20 00 20",
                                             "W D8: 06 C8 08 00 40", "W D8: 05 C0 02 00", "W D8: 05 C1 00 0F",
                                             "W D8: 08 C5 04 1E 18 00 00", "W D8: 08 C5 04 1E 19 27 10"));
}

TEST_F(Matrix_Board, WhatIsSetShowsInTheCopyOfTheRecord)
{
    ASSERT_EQ(KVT_8876_Set_INx_OUTx_Relays(0x1234), 0);
    ASSERT_EQ(KVT_8876_Set_BANKx_BUFx_Relays(5, 6), 0);
    ASSERT_EQ(KVT_8876_Set_DacA_Volts(1.5), 0);
    ASSERT_EQ(KVT_8876_Set_DacB_Volts(-4), 0);
    // Refused with 84 before anything is sent: the list below has no fifth write.
    EXPECT_EQ(KVT_8876_Set_DacB_Volts(5.1), 84);
    // Relay words go out low byte first, DAC codes high byte first. DAC A gets 1500 for 1.5 V; DAC
    // B gets 2000 for -4 V, against 10000 at rest.
    EXPECT_THAT(Writes(), ElementsAre("W D8: 05 C0 34 12", "W D8: 05 C1 05 06", "W D8: 08 C5 04 1E 18 05 DC",
                                      "W D8: 08 C5 04 1E 19 07 D0"));

    std::ranges::copy(sim::Bytes{1, 2, 3, 4}, board.status.begin() + 10);
    // Cleared so that the 0x1234 expected in the copy cannot come from this field.
    record.In_Out_Relays = 0;
    KVT_8876_Matrix_Board_Record copy;
    // Fills the copy with a pattern, so a field or padding byte that the call leaves unwritten
    // shows up.
    std::memset(&copy, 0xAA, sizeof copy);
    ASSERT_EQ(KVT_8876_Read_Status(&copy), 0);
    EXPECT_EQ(std::tuple(copy.Last_Error, copy.Model, copy.Serial, copy.Status, copy.In_Out_Relays, copy.Bank_Relays,
                         copy.Buffer_Relays, copy.DacA_Volts, copy.DacB_Volts),
              std::tuple(0U, 0x8876U, 0x0304U, 1U, 0x1234U, 5U, 6U, 1.5, -4));
    EXPECT_THAT(copy.Status_Bytes, ElementsAre(2, 3, 4));
    EXPECT_THAT(copy.Padding, testing::Each(0));
}

TEST_F(Matrix_Board, CalibrationSurvivesReadWriteRead)
{
    const sim::Bytes original = board.memory;
    // The first 8 bytes are left alone; the rest must be rebuilt from the record.
    std::fill(board.memory.begin() + 8, board.memory.begin() + 64, 0xAA);
    ASSERT_EQ(KVT_8876_Write_Calibration(), 0);
    EXPECT_EQ(board.memory, original);

    record.DacB_Calibration = {};
    KVT_8876_Matrix_Board_Record copy{};
    ASSERT_EQ(KVT_8876_Read_Calibration(&copy), 0);
    EXPECT_STREQ(copy.Name, "8876 VStik Proj ");
    EXPECT_EQ(copy.DacB_Calibration.Offset, -5000);
}

TEST_F(Matrix_Board, EachFailureHasItsOwnCode)
{
    world.Fail("W D8");
    EXPECT_EQ(KVT_8876_Read_Status(nullptr), 163);
    EXPECT_EQ(KVT_8876_Set_INx_OUTx_Relays(1), 165);
    EXPECT_EQ(KVT_8876_Set_BANKx_BUFx_Relays(1, 1), 166);
    EXPECT_EQ(KVT_8876_Write_Calibration(), 167);
    EXPECT_EQ(KVT_8876_Read_Calibration(nullptr), 168);
    EXPECT_EQ(KVT_8876_Set_DacA_Volts(1), 169);
    // A failed call leaves the relays and volts at their resting values, and Last_Error holds the
    // latest code.
    EXPECT_EQ(std::tuple(record.Last_Error, record.In_Out_Relays, record.DacA_Volts), std::tuple(169U, 2U, 0));

    world.fails = nullptr;
    board.status[5] = 0x55;
    EXPECT_EQ(KVT_8876_Read_Status(nullptr), 161);
    tester.bus.devices.erase(0xD8);
    EXPECT_EQ(KVT_8876_Set_DacA_Volts(1), 161);
    // Until the tester is selected again the missing board gives 161; afterwards the DAC call
    // gives 162.
    Select();
    EXPECT_EQ(KVT_8876_Set_DacA_Volts(1), 162);
    EXPECT_EQ(KVT_8876_Read_Status(nullptr), 161);
}

} // namespace
} // namespace qmb::test
