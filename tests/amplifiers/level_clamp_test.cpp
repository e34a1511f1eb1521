// The level that auto-amplification moves to, with an external amplifier in the drive.
#include "tests/support/measurement_test.h"

namespace qmb::test {
namespace {

class Level_Clamp : public Measurement_Test {
protected:
    /// A hysteresis through the external amplifier that ranges itself from `level`. Gives the level it ended at.
    static int32_t Range_From(int32_t level)
    {
        constexpr int32_t points = 9;
        Request_Block<Hysteresis_Request> request = New_Request<Hysteresis_Request>(points);
        request->Common.Amplifier_Mode = 2;
        request->Common.Auto_Amplification = request->Common.Level_Changed_Flag = 1;
        request->Common.Amplification_Level = level;
        request->Delay_Period = 100'000;
        request->Point_Count = points;
        request->Period_Per_Point = 100'000;
        for (int32_t k = 0; k < points; ++k)
            request->Point_Voltages[k] = Voltage(k % 2 == 0 ? 0 : 1);
        EXPECT_EQ(External_Tester_IO_Control(Tester_IOCTL_Hysteresis, request.get()), 1);
        return request->Common.Amplification_Level;
    }
};

// These testers have no routes to select, so nothing keeps a level above their own from being reached.
TEST_F(Level_Clamp, A_Tester_Without_Routes_Reaches_The_Levels_Above_Its_Own)
{
    for (const uint16_t product : {0xFE01, 0xFE02}) {
        Start_Afresh();
        Plug_Model({.name = "", .family = 0, .product = product, .version = 1}, sim::Sample::Capacitor(1e-6));
        Select();
        Tester_Capability_Record& record = *What_Is_Tester_USD();
        record.Top_Amplification_Level = record.Max_Amplification_Level + 2;
        EXPECT_EQ(Range_From(record.Max_Amplification_Level), record.Top_Amplification_Level) << product;
    }
}

} // namespace
} // namespace qmb::test
