#include "simulator/tester/sample.h"

#include <algorithm>
#include <cmath>

namespace sim {

Sample Sample::Ferroelectric(double farads, double saturation_charge, double coercive_voltage)
{
    Sample sample{.capacitance = farads, .saturation_charge = saturation_charge, .coercive_voltage = coercive_voltage};
    sample.switched_charge = sample.Rising_Branch(0);
    return sample;
}

double Sample::Rising_Branch(double at_volts) const
{
    return saturation_charge * std::tanh(2 * (at_volts / coercive_voltage - 1));
}

double Sample::Apply(double new_volts, double seconds)
{
    const double before = capacitance * volts + switched_charge;
    volts = new_volts;
    // Inside the loop nothing switches; a branch that the voltage reaches takes the charge along.
    if (saturation_charge != 0)
        switched_charge = std::min(std::max(switched_charge, Rising_Branch(volts)), Falling_Branch(volts));
    return capacitance * volts + switched_charge - before + Steady_Current() * seconds;
}

} // namespace sim
