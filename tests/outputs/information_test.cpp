#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#include "simulator/tester/test_head.h"
#include "tests/outputs/output_fixture.h"

namespace qmb::test {
namespace {

using testing::ElementsAre;
using Words = std::vector<int32_t>;

constexpr int32_t Untouched = -7;

class Information_Test : public Output_Test {
protected:
    /// The selected tester's record as the host reads it: by index.
    static std::span<int32_t> Capability_Words() { return {reinterpret_cast<int32_t*>(What_Is_Tester_USD()), 365}; }

    /// Makes every word from 3 on hold its own index.
    static void Number_The_Words()
    {
        const std::span<int32_t> words = Capability_Words().subspan(3);
        std::iota(words.begin(), words.end(), 3);
    }

    static Words Query(uint32_t code, size_t size)
    {
        Words block(size, Untouched);
        EXPECT_EQ(External_Tester_IO_Control(code, block.data()), 1);
        return block;
    }

    static Words Query_Clock(double period)
    {
        Words block(14, Untouched);
        std::memcpy(&block[12], &period, sizeof period);
        External_Tester_IO_Control(0x222028, block.data());
        block.resize(9);
        return block;
    }
};

TEST_F(Information_Test, The_Converter_Records_Show_The_Models_Words)
{
    Connect(Model_Of_Family(120));
    Number_The_Words();
    Capability_Words()[49] = 1;
    EXPECT_THAT(Query(0x222014, 11), ElementsAre(4, 3, 4, 3, 4, 3, 9, 6, 7, 11, 3));
    EXPECT_THAT(Query(0x222018, 11), ElementsAre(14, 16, 15, 16, 15, 16, 15, 21, 18, 19, 23));
    EXPECT_THAT(Query(0x22201C, 7), ElementsAre(26, 28, 27, 33, 30, 31, 35));
    EXPECT_THAT(Query(0x222020, 15), ElementsAre(60, 61, 66, 67, 68, 69, 70, 71, 75, 78, 80, 0, 81, 72, 73));
}

TEST_F(Information_Test, The_Test_Head_Takes_Its_Share_Of_The_Full_Scale)
{
    Connect(Model_Of_Family(70));
    EXPECT_EQ(Query(0x222014, 11)[10], 19580);
    EXPECT_EQ(Query(0x222018, 11)[2], 19580);
    tester->Fit<sim::Test_Head>().attached = false;
    EXPECT_EQ(Query(0x222014, 11)[1], 20000);
}

TEST_F(Information_Test, The_Clock_Record_Is_That_Of_The_Clock_Which_Suits_The_Period)
{
    Connect(Model_Of_Family(120));
    Number_The_Words();
    Capability_Words()[279] = -50000;
    EXPECT_THAT(Query_Clock(0.499995), ElementsAre(120, 1, 54500, 5 * 290, Untouched, 288, 289, 285, 287));
    for (const double period : {0.5, 1e300})
        EXPECT_THAT(Query_Clock(period), ElementsAre(120, 1, 54500, 5 * 290, Untouched, 296, 297, 286, 287));

    Capability_Words()[296] = 0;
    EXPECT_THAT(Query_Clock(9), ElementsAre(120, 1, 54500, 290, 291, 288, 289, 285, 287));
    Capability_Words()[296] = 296;
    Capability_Words()[288] = 0;
    EXPECT_THAT(Query_Clock(0), ElementsAre(120, 1, 54500, 298, 299, 296, 297, 286, 287));
}

TEST_F(Information_Test, The_Description_Shows_The_Gains_And_The_Selected_Range)
{
    Connect(Model_Of_Family(120));
    Number_The_Words();
    Amplifier_Ranges& table = *Read_Tester_Internal_Amp_Parameters();
    for (int32_t k = 0; k < 11; ++k)
        reinterpret_cast<int32_t*>(&table)[2 + 8 * k] = 1000 + k;
    const Evaluation_Booleans no_range{.PIC_Bypass = 1}; // The tester's own drive is shown then.
    Tester_Evaluation_Booleans(&no_range);

    Words record = Query(0x222024, 45);
    EXPECT_STREQ(reinterpret_cast<char*>(&record[37]), "Internal TIB ");
    EXPECT_STREQ(reinterpret_cast<char*>(&record[41]), "  hCD-TIB ");
    record.resize(37);
    EXPECT_EQ(record, (Words{180,  249,  250,  251,  252,  253,  254,  255,  256,  257,  258,      259, 346,
                             265,  266,  267,  268,  269,  270,  271,  272,  273,  274,  275,      202, 0,
                             1000, 1001, 1003, 1004, 1005, 1006, 1002, 1007, 1008, 1009, Untouched}));
}

TEST_F(Information_Test, The_Sensor_Testers_Description_Has_No_Amplifier)
{
    Plug_Tester(0xFE03, 1);
    Select();
    const Words record = Query(0x222024, 45);
    EXPECT_EQ(std::ranges::find(record, Untouched) - record.begin(), 25);
    EXPECT_EQ(std::ranges::count(record, Untouched), 20);
}

TEST_F(Information_Test, The_Records_Turn_Counts_Into_A_Capacitors_Charge_On_Every_Model)
{
    for (const Model& model : Measuring_Models) {
        // A run of more than 50 ms takes another signal path on the large testers, and rescales their gains.
        for (const auto& [farads, period] : {std::pair{40e-12, 200'000}, {1e-9, 200'000}, {10e-12, 2'000'000}}) {
            SCOPED_TRACE(testing::Message() << model << " with " << farads);
            Connect(model, sim::Sample::Capacitor(farads));
            const auto request = New_Request<Hysteresis_Request>(5);
            request->Common.Auto_Amplification = 1;
            request->Point_Count = 5;
            request->Period_Per_Point = model.fast_twin ? 10'000 : period;
            std::span(&request->Point_Voltages[0], 5)[2] = Voltage(5);
            ASSERT_EQ(Outcome(Tester_IOCTL_Hysteresis, request), 0);

            ADC_Info_Record adc{};
            Tester_Description_Record description{};
            External_Tester_IO_Control(Tester_IOCTL_ADC_Info, &adc);
            External_Tester_IO_Control(Tester_IOCTL_Tester_Description, &description);
            const Tester_Request_Block& run = request->Common;
            const double volts =
                std::ldexp(request.Results()[2].Charge, 1 - adc.Sense.Bits) * adc.Sense.Full_Scale_mV / 1000;
            const double unity = QMB_UNITY_GAIN(&description);
            const double gain = std::abs(description.Gains[run.Amplification_Level] / unity);
            EXPECT_NEAR(volts * 1e-12 * run.Reference_Value / run.Reference_Scale / gain, 5 * farads, 0.05 * farads);
        }
    }
}

} // namespace
} // namespace qmb::test
