// The instruments with a USB link of their own, taken together.
#pragma once

namespace qmb {

/// Opens the relays and switches the heaters off of all that are attached.
void Reset_USB_Accessories() noexcept;
/// The same, never waiting for the user.
void Reset_USB_Accessories_For_Unload() noexcept;

} // namespace qmb
