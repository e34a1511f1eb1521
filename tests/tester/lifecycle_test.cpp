// The order of the steps from load to unload. Each step is known here by one transfer; its own tests check the rest.
#include "simulator/amplifiers/field_board.h"
#include "simulator/amplifiers/internal_amplifiers.h"
#include "simulator/instruments/usb_multiplexers.h"
#include "tests/support/measurement_test.h"

namespace qmb::test {
namespace {

using Lifecycle = Measurement_Test;

TEST_F(Lifecycle, LoadListingSelectionAndUnloadRunTheirStepsInOrder)
{
    constexpr unsigned everything = ~0U;
    const std::string usb_instruments_reset = "BULK OUT 01: C0";
    const std::string warning = "warning : Error 48: Unsupported Tester Found.  Please update Orvian software.";

    Plug_Model({"M19", 101, 0xFE6C, 7, 512});
    tester->Fit<sim::Controller_Amplifier>(sim::Controller_Amplifier::Sequenced_500V);
    tester->Fit<sim::Field_Board>();
    world.Plug<sim::Mux_Q9315X>();
    Plug_Tester(0xFE65, 4); // There is no firmware for this version.

    Load();
    EXPECT_EQ(Take(everything), (Trace{"DESCRIPTOR 1", "DESCRIPTOR 1", "DESCRIPTOR 2", "DESCRIPTOR 2"}));

    List();
    EXPECT_THAT(Take(everything), Has_In_Order({
                                      "DESCRIPTOR 2",
                                      "OUT A0 E600 0000: 00", // The firmware starts.
                                      "sleep 6000", usb_instruments_reset, warning,
                                      "W A2: 1E A0", // The name
                                  }));

    Assign_Tester_Index(0, 1);
    const Trace selection = Take(everything);
    EXPECT_THAT(selection, Has_In_Order({
                               "OUT D2 0000 8000",     // The compensation's defaults
                               "W A2: 1F 60",          // The calibration
                               "P 46",                 // The accessory bus
                               "W 4E: 06 C8 20 00 00", // The amplifier's ranges
                               "OUT C2 0000 0000", "stop_stop", warning, "set_stop_lbl Stop Measure Ramp Offsets?",
                               "BULK IN 86 [512]", // The ramp offsets, read through the pipe that was just found
                           }));
    ASSERT_GE(selection.size(), 2U);
    EXPECT_EQ(Trace(selection.end() - 2, selection.end()), (Trace{"OUT C2 0000 0000", "stop_stop"}));

    ASSERT_TRUE(Run_DCBias(5.0, 0, 1)) << testing::PrintToString(Take(Event::Message_Box));
    world.log.clear();
    Unload();
    EXPECT_THAT(Take(everything), Has_In_Order({
                                      "OUT C7 0000 8000", // The bias is cancelled.
                                      "W 4E: 03 C7",      // The amplifier is enabled,
                                      "W 4E: 04 C2 03",   // and parked.
                                      usb_instruments_reset,
                                      "P 4A",           // The external 200 V amplifier
                                      "P DA",           // The last of the instruments on the bus
                                      "W 20: 30 80 00", // The field board's first DAC,
                                      "W 3E: 01 FD",    // and its last relay
                                  }));
}

} // namespace
} // namespace qmb::test
