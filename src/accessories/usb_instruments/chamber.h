// The Thermex 77TX temperature chamber, as the rest of the library uses it. Without a chamber these do nothing.
#pragma once

#include "common/error.h"

namespace qmb {

/// The chamber's digital reads of its displacement sensor: off before a measurement runs, on again after it.
Error::Code Set_Chamber_Digital_Reads(bool on);

/// For Cancel_Measurement, where the high voltage waits behind it: hardly waits for the motor and shows no box.
void Stop_Chamber_Motor_Briefly();

/// Finds the chamber, reads its calibration and its sensor, switches the heater off and retracts the probe.
void Reset_Thermex_77TX();
/// The same under the loader lock, with amplifiers still to be switched off: shows no box and gives up sooner.
void Reset_Thermex_77TX_For_Unload();

} // namespace qmb
