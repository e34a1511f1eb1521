// Brings everything on the selected tester's accessory bus and amplifier port to a known state.
#pragma once

namespace qmb {

/// At a tester's selection.
void Hardware_Refresh();
/// At unload: the external 200 V amplifier, the instruments and the field board. Nothing without a bus.
void Shut_Down_I2C_Accessories();

} // namespace qmb
