#include "accessories/usb_instruments/reset.h"

#include <initializer_list>

#include "accessories/usb_instruments/chamber.h"
#include "accessories/usb_instruments/mux_6643.h"
#include "accessories/usb_instruments/mux_q9315x.h"
#include "accessories/usb_instruments/thermal_accessory.h"
#include "accessories/usb_instruments/zelk_ii.h"
#include "common/export_guard.h"

namespace qmb {
namespace {

void Reset_All(void (*reset_chamber)())
{
    // Each by itself, so that one that fails cannot leave a later one's heater on.
    for (const auto reset :
         {Reset_KVT_Q9315X_Mux, Reset_ZELK_II, Reset_KVT_6643_Muxes, reset_chamber, Reset_Thermal_Accessory})
        Guarded(reset);
}

} // namespace

void Reset_USB_Accessories() noexcept
{
    Reset_All(Reset_Thermex_77TX);
}

void Reset_USB_Accessories_For_Unload() noexcept
{
    Reset_All(Reset_Thermex_77TX_For_Unload);
}

} // namespace qmb
