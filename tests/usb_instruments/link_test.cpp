// What every instrument with a USB link of its own does about a transfer that fails once, as a glitch on the cable
// does.
#include <utility>

#include "simulator/instruments/usb_stages.h"
#include "tests/usb_instruments/usb_instrument_test.h"

namespace qmb::test {
namespace {

class Link : public Usb_Instrument_Test {
protected:
    /// Fails the first transfer of that kind, and no other.
    void Fail_Once(Event::Kind kind)
    {
        world.fails = [kind, failed = false](const Event& event) mutable {
            return event.kind == kind && !std::exchange(failed, true);
        };
    }

    Thermex_77TX_HXU_Record& record = *Get_Thermex_77TX_HXU();
    sim::Chamber& chamber = world.Plug<sim::Chamber>();
};

TEST_F(Link, A_Descriptor_That_Fails_Once_Is_Read_Again_So_That_The_Chamber_Is_Started_Up)
{
    chamber.set_point_counts = 1400;
    chamber.probe_position = sim::Stage::Probe_Travel;
    Fail_Once(Event::Descriptor);
    List();
    EXPECT_EQ(record.Present, 0x7754U);
    EXPECT_EQ(chamber.Set_Point(), -273.0);
    EXPECT_TRUE(chamber.Probe_Retracted());

    world.Fail("DESCRIPTOR");
    List();
    EXPECT_EQ(record.Present, 0U) << "one that fails twice passes for absent";
}

TEST_F(Link, A_Calibration_Read_Whose_Reply_Is_Lost_Once_Is_Made_Again_So_That_The_Probe_Is_Retracted)
{
    Start();
    ASSERT_EQ(Thermex_77TX_Motor_Extend(), 0);
    world.log.clear();
    Fail_Once(Event::Bulk_In);
    List();
    EXPECT_THAT(Take_Exchanges(), Has_Run({"C8 20 08", "read", "C8 20 08", "read", "C8 20 28"}));
    EXPECT_TRUE(chamber.Probe_Retracted());
}

TEST_F(Link, A_Heater_Off_Whose_Write_Fails_Once_Is_Sent_Again)
{
    Start();
    ASSERT_EQ(Thermex_77TX_Set_Temperature(30), 0);
    Fail_Once(Event::Bulk_Out);
    EXPECT_EQ(Thermex_77TX_Heater_Off(), 0);
    EXPECT_EQ(chamber.Set_Point(), -273.0);
}

} // namespace
} // namespace qmb::test
