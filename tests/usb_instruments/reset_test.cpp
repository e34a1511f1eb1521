/*
 * Checks that listing the instruments and unloading the driver both reset the plugged USB
 * instruments, by matching runs of packets in the log, and that failing instruments do not stop
 * the reset of a working one.
 */
#include "simulator/instruments/usb_multiplexers.h"
#include "simulator/instruments/usb_stages.h"
#include "simulator/instruments/usb_thermal_controls.h"
#include "tests/usb_instruments/usb_instrument_test.h"

namespace qmb::test {
namespace {

using USB_Instrument_Reset = Usb_Instrument_Test;

TEST_F(USB_Instrument_Reset, Listing_And_Unload_Reset_All_Five_In_Order)
{
    world.Plug<sim::Thermal_Accessory>();
    world.Plug<sim::Chamber>();
    world.Plug<sim::Mux_6643>();
    world.Plug<sim::ZELK_II>();
    world.Plug<sim::Mux_Q9315X>();
    Load();
    EXPECT_THAT(Take_Exchanges(), IsEmpty());

    // A C0 without a read is the Q9315X opening its relays, so the reset begins with the
    // instrument plugged last. FB BC is -1092 quarter degrees, or -273; BC FB is the same with its
    // low byte first.
    const auto all_five =
        testing::AllOf(Has_Run({"C0", "C0 FB BC 00 0C 00 78 00 46 01 F4", "read", "CF", "sleep 10", "read", "CF",
                                "read", "C8 10 00 08"}),
                       Has_Run({"C0", "read", "C8 20 08"}),
                       Has_In_Order({"C0 00 00 0C 00 78 00 46 00 F4 01", "C0 00 BC FB 0C 00 C8 00 2C 01", "read", "CF",
                                     "sleep 10", "read"}));
    List();
    EXPECT_THAT(Take_Exchanges(), all_five);
    // Stores gains of 1, yet the run expected at unload still has 00 78, the default Kp of 30 in
    // quarters.
    ZELK_II_Set_KpKiKd(1, 1, 1);
    Unload();
    EXPECT_THAT(Take_Exchanges(), all_five);
}

TEST_F(USB_Instrument_Reset, Absent_And_Dead_Instruments_Disturb_Nothing_Else)
{
    auto& accessory = world.Plug<sim::Thermal_Accessory>();
    accessory.heater_enabled = true;
    world.Plug<sim::ZELK_II>();
    world.Plug<sim::Mux_6643>();
    world.fails = [&](const Event& event) { return event.device != &accessory; };
    Load();
    const Driver_Error_Record& last_error = *Get_Driver_Error(0);
    List();

    EXPECT_FALSE(accessory.heater_enabled);
    EXPECT_EQ(last_error.Code, 0);
    EXPECT_THAT(Take(Event::Message_Box), IsEmpty());
    EXPECT_EQ(Get_KVT_6643_Mux()->Result, 100);
    EXPECT_EQ(Thermex_77TX_Heater_Off(), 150);
}

} // namespace
} // namespace qmb::test
