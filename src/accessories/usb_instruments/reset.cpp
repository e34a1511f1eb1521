#include "accessories/usb_instruments/reset.h"

#include <initializer_list>

#include "accessories/usb_instruments/chamber.h"
#include "accessories/usb_instruments/mux_6643.h"
#include "accessories/usb_instruments/mux_q9315x.h"
#include "accessories/usb_instruments/thermal_accessory.h"
#include "accessories/usb_instruments/zelk_ii.h"
#include "common/export_guard.h"

namespace qmb {

void Reset_USB_Accessories() noexcept
{
    // Each by itself, so that one that fails cannot leave a later one's heater on.
    for (const auto reset :
         {Reset_KVT_Q9315X_Mux, Reset_ZELK_II, Reset_KVT_6643_Muxes, Reset_Thermex_77TX, Reset_Thermal_Accessory})
        Guarded(reset);
}

} // namespace qmb
