// A tester's USB controller starts without a program. The library loads one into its RAM.
#pragma once

#include <cstddef>

namespace qmb {

/// Rebuilds the device table, and with `flash` loads each device's firmware, which makes it usable.
/// Returns the number of devices; 0 as well when one of them would not give its descriptors.
size_t Enumerate_And_Flash_Testers(bool flash);

} // namespace qmb
