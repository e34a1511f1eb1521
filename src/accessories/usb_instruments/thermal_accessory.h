// The thermal accessory with two temperature inputs. The host has no way to it: the library only makes it safe.
#pragma once

namespace qmb {

/// Switches its heater off and reads its status.
void Reset_Thermal_Accessory();

} // namespace qmb
