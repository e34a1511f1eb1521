#include "accessories/usb_instruments/reset.h"

#include "accessories/usb_instruments/chamber.h"
#include "accessories/usb_instruments/mux_6643.h"
#include "accessories/usb_instruments/mux_q9315x.h"
#include "accessories/usb_instruments/thermal_accessory.h"
#include "accessories/usb_instruments/zelk_ii.h"

namespace qmb {

void Reset_USB_Accessories()
{
    Reset_KVT_Q9315X_Mux();
    Reset_ZELK_II();
    Reset_KVT_6643_Muxes();
    Reset_Thermex_77TX();
    Reset_Thermal_Accessory();
}

} // namespace qmb
