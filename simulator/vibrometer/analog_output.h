// What a controller's decoders put out for the motion that its laser sees.
#pragma once

#include "simulator/vibrometer/controller.h"

#include <atomic>

namespace sim::vibrometer {

/// Of the spot on the sample, in SI units.
struct Motion {
    double displacement = 0;
    double velocity = 0;
};

/// A motion as large as the selected range gives 2 V on a RAZ-E-110 and 4 V on an REV-500. The outputs clip a little
/// above that.
class Analog_Output {
public:
    /// Gives the controller the item lists that set its outputs up, and watches its output switches.
    Analog_Output(Controller& controller, Model model);
    ~Analog_Output();

    /// Displacement on a RAZ-E-110. On an REV-500, the decoder that was switched on last.
    double First_Volts(const Motion& motion) const;
    /// Velocity on a RAZ-E-110. An REV-500 has no second output.
    double Second_Volts(const Motion& motion) const;

private:
    double Volts(int decoder, const Motion& motion) const;

    Controller& controller_;
    const Model model_;
    std::atomic<int> switched_on_;
};

} // namespace sim::vibrometer
