/*
 * Exercises the KVT_7786 calls against a simulated device plugged into the test world. Tests set
 * fields of the shared record or of the simulated device, make a call, then check its return code,
 * the other side's state and the recorded trace of packets, reads, sleeps and message boxes. Every
 * test begins with Start(), because the calls are refused until the record is marked present and
 * initialised.
 */
#include "simulator/instruments/usb_stages.h"
#include "tests/usb_instruments/usb_instrument_test.h"

namespace qmb::test {
namespace {

const std::string Error_Box = "warning : The KVT 7786 Dual E31 Test Fixture has an error.";

class E31_Fixture : public Usb_Instrument_Test {
protected:
    void Start_And_Mark()
    {
        // Start() comes first and does not mark the fixture present: without the two marks below,
        // a status read returns 150 and a move 177.
        Start();
        record.Present = 1;
        record.IO.Initialised = 1;
    }

    KVT_7786_TF_Record& record = *Get_KVT_7786_TF();
    // Reserved_412 begins at 1 so that the 0 expected after a good status read proves the field
    // was overwritten.
    KVT_7786_TF_Record copy{.Reserved_412 = 1};
    sim::E31_Fixture& device = world.Plug<sim::E31_Fixture>();
};

TEST_F(E31_Fixture, Works_Once_The_Host_Marks_It_Present_And_A_Status_Says_Initialised)
{
    Start();
    EXPECT_EQ(KVT_7786_Read_Status(&copy), 150);
    record.Present = 1;
    EXPECT_EQ(KVT_7786_Motor_Move(1, 0, 0), 177);
    EXPECT_EQ(KVT_7786_Motor_Move(40001, 0, 1), 177) << "the stage is refused before the steps are counted";
    EXPECT_EQ(KVT_7786_Write_To_LCD(0, "x"), 177);
    // The match is exact, so the refused calls sent no packet, and the status read that returned
    // 150 left no entry either.
    EXPECT_THAT(Take_Exchanges(), ElementsAre("warning : The KV 7786 Dual E31 is not initialized.",
                                              "warning : The KV 7786 Dual E31 is not initialized.",
                                              "warning : The KVT 7786 Dual E31 Test Fixture is not initialized."));

    EXPECT_EQ(KVT_7786_Read_Status(&copy), 0);
    EXPECT_EQ(copy.IO.End_Of_Travel, 0U);
    EXPECT_EQ(copy.Calibration_Word, 5200U);
    EXPECT_EQ(copy.Reserved_412, 0U);
    EXPECT_EQ(KVT_7786_Write_To_LCD(1, "Ready"), 0);
    EXPECT_THAT(device.display, ElementsAre("", "Ready"));
}

TEST_F(E31_Fixture, Moves_Up_To_40000_Steps)
{
    Start_And_Mark();
    EXPECT_EQ(KVT_7786_Motor_Move(0, 0, 1), 157);
    EXPECT_EQ(KVT_7786_Motor_Move(40001, 0, 1), 157);
    EXPECT_EQ(KVT_7786_Motor_Move(40000, 1, 6), 0);
    EXPECT_EQ(KVT_7786_Motor_Move(1, 0, 0), 0);
    EXPECT_EQ(KVT_7786_Motor_Stop(), 0);
    // The moves of 0 and 40001 steps leave no trace. 40000 is 0x9C40 and travels low byte first,
    // as 40 9C.
    EXPECT_EQ(Take_Exchanges(), (Trace{"A2 C8 40 9C", "CF", "read", "CF", "read", "A2 00 01", "CF", "read", "CF",
                                       "read", "A4", "CF", "read"}));
}

TEST_F(E31_Fixture, No_Move_Or_Stop_That_Gives_Up_Leaves_The_Motor_Running)
{
    Start_And_Mark();
    const auto move = [] { return KVT_7786_Motor_Move(100, 0, 1); };
    Expect_Stop_At_The_Bound(device, move, Error_Box, record.Status);
    Expect_Stop_After_A_Failed_Status(device, move, Error_Box);
    Expect_A_Lost_Stop_Sent_Again(device, KVT_7786_Motor_Stop);
}

TEST_F(E31_Fixture, Has_Error_Bits_Of_Its_Own)
{
    Start_And_Mark();
    // The lowest set bit picks the error: 0x3E has bit 0 clear and gives 159, though higher bits
    // are set too. The top two bits alone, 0xC0, are no error, hence six boxes for seven rows.
    for (const auto& [bits, error] :
         {std::pair{0x3F, 158}, {0x3E, 159}, {0x3C, 149}, {0x38, 148}, {0x30, 147}, {0x20, 146}, {0xC0, 0}}) {
        device.error_bits = static_cast<uint8_t>(bits);
        EXPECT_EQ(KVT_7786_Read_Status(&copy), error);
    }
    EXPECT_EQ(Take(Event::Message_Box), Trace(6, Error_Box));
}

TEST_F(E31_Fixture, Writes_Its_Calibration_Where_The_Chamber_Does)
{
    Start_And_Mark();
    record.Calibration_Block_B[0] = 0xBB;
    record.IO.Status_Detail_2 = 0x1234;
    EXPECT_EQ(KVT_7786_Write_Calibration_Data(), 0);
    EXPECT_EQ(device.memory[0x18], 0xBB);
    // Words go low byte first: 0x1234 becomes 34 12, and the closing 50 14 is 0x1450, the 5200
    // that the first test reads as Calibration_Word.
    EXPECT_THAT(Take_Exchanges(), Has_Run({"C9 0C 28 00 00 00 00 00 00 00 34 12 50 14", "sleep 20", "read"}));
}

TEST_F(E31_Fixture, Uses_The_Older_Sensor_Words_And_Accepts_One_Model)
{
    Start_And_Mark();
    EXPECT_EQ(KVT_7786_Get_Philtec_Config(), 0);
    EXPECT_EQ(KVT_7786_Get_Philtec_Target(), 0);
    EXPECT_EQ(KVT_7786_Set_Philtec_Offset(0.5), 0);
    EXPECT_EQ(KVT_7786_Set_Philtec_Vout(1), 0);
    EXPECT_EQ(KVT_7786_Get_Philtec_Cal_Table(), 0);
    EXPECT_THAT(device.sensor.lines_received,
                ElementsAre("/getConfig", "/T", "/setOffset volt 0.500", "/setVout volt 1.000", "/getCal out"));
    EXPECT_EQ(record.Sensor.OG, 12.25);
    EXPECT_THAT(Take(Event::Sleep), IsEmpty());

    // This step comes last because a refused model clears Present, after which further calls would
    // be turned away.
    device.sensor.answers["/getConfig"] = "modelCode dd\n";
    EXPECT_EQ(KVT_7786_Get_Philtec_Config(), 179);
    EXPECT_EQ(record.Present, 0U);
}

} // namespace
} // namespace qmb::test
