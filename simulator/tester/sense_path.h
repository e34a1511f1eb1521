// The analogue path from the sample's return to the sense converter, as a task's header switches it.
#pragma once

#include "simulator/tester/hardware.h"
#include "simulator/tester/task_stream.h"

namespace sim {

/// The current reaches the integrator either directly or through an inverting transimpedance stage.
struct Sense_Path {
    bool connected = true;
    bool fast = false; ///< The fast front end of families 100 to 103.
    bool through_tia = false;
    double tia_gain = 1; ///< Current out over current in.
    double tia_ohms = 0; ///< Its feedback resistor; 0 where the header does not choose one.
    double farads = 1;   ///< The integrator's capacitor.

    /// The share of the sample's current that the integrator gets, with its sign.
    [[nodiscard]] double Current_Gain() const { return !connected ? 0 : through_tia ? -tia_gain : 1; }
};

Sense_Path Switch_Sense_Path(const Hardware& hardware, const Task& task);

} // namespace sim
