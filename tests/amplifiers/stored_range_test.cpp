// The range that an internal amplifier keeps in its controller's memory, and one that it never kept.
#include <algorithm>
#include <cmath>

#include "simulator/amplifiers/drive_path.h"
#include "tests/support/measurement_test.h"

namespace qmb::test {
namespace {

using sim::Controller_Amplifier;
using testing::IsEmpty;

// Each row gets a new tester and drive path, while `table` stays bound to the library's own
// parameters and shows what the latest Select read.
class Stored_Range : public Measurement_Test {
protected:
    /// Selects a tester with a 100 MOhm sample behind an amplifier of that ID.
    Controller_Amplifier& Connect_Through(uint32_t id)
    {
        // Select is left to the caller, because the memory has to be blanked before the library
        // reads it.
        Start_Afresh();
        Plug_Model(Model_Of_Family(101), sim::Sample::Resistor(1e8));
        path = &tester->Fit<sim::Drive_Path>();
        path->Feed(*sequencer);
        return path->Add<Controller_Amplifier>(id);
    }

    // Points into the current tester, so it is set anew by each Connect_Through.
    sim::Drive_Path* path = nullptr;
    const Amplifier_Ranges& table = *Read_Tester_Internal_Amp_Parameters();
};

TEST_F(Stored_Range, A_Blank_Single_Range_Block_Leaves_The_Factory_Range_And_Drives_The_Voltage_Asked)
{
    constexpr size_t block = 64;
    constexpr size_t block_size = 72;
    // Both FF and 00 count as blank. The gains are negative, so 60 V at the sample needs -6 V of
    // drive at gain -10.
    const struct {
        uint32_t id;
        uint8_t blank;
        double volts, gain;
    } rows[] = {
        {Controller_Amplifier::Single_Range_100V, 0xFF, 60, -10},
        {Controller_Amplifier::Single_Range_100V, 0x00, -60, -10},
        {0xA0000301, 0xFF, -20, -3},
    };
    for (const auto& [id, blank, volts, gain] : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << id << " blank " << int{blank});
        Controller_Amplifier& amplifier = Connect_Through(id);
        // Overwrites bytes 64 to 135 and leaves the rest of the memory as it was.
        std::fill_n(amplifier.memory.begin() + block, block_size, blank);
        Select();
        EXPECT_EQ(table.Amplifier_ID, id);
        ASSERT_EQ(table.Range_Count, 2U);
        // The limit is in millivolts: for 60 V it must exceed 60000.
        EXPECT_GT(table.Voltage_Limit[1], 1000 * std::abs(volts));

        EXPECT_TRUE(Run_DCBias(volts, 0, 0));
        EXPECT_EQ(path->Gain(), gain);
        // The sign is checked too: a drive not inverted for the gain would give -60 V here.
        EXPECT_NEAR(sequencer->Sample_Volts(), volts, 0.05);
        EXPECT_THAT(world.Trace_Of(Event::Message_Box), IsEmpty());
    }
}

} // namespace
} // namespace qmb::test
