// The instruments with a USB link of their own, taken together.
#pragma once

namespace qmb {

/// Opens the relays and switches the heaters off of all that are attached. Run at tester listing and at unload.
void Reset_USB_Accessories() noexcept;

} // namespace qmb
