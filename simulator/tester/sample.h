// What is connected between a tester's drive and its return.
#pragma once

#include <limits>

namespace sim {

/// A capacitor, a resistor and a ferroelectric layer in parallel; any of them may be left out. SI units.
struct Sample {
    double capacitance = 0;
    double resistance = std::numeric_limits<double>::infinity();
    /// The charge of the ferroelectric layer when all of it is switched.
    double saturation_charge = 0;
    /// Half of the layer has switched at this voltage.
    double coercive_voltage = 1;

    /// The present state.
    double volts = 0;
    double switched_charge = 0;

    static Sample Capacitor(double farads) { return {.capacitance = farads}; }
    static Sample Resistor(double ohms) { return {.resistance = ohms}; }
    /// It starts poled downward.
    static Sample Ferroelectric(double farads, double saturation_charge, double coercive_voltage);

    /// The switched charge on the loop's rising and falling branch.
    [[nodiscard]] double Rising_Branch(double at_volts) const;
    [[nodiscard]] double Falling_Branch(double at_volts) const { return -Rising_Branch(-at_volts); }

    /// Steps to a voltage and holds it. Returns the charge that has flowed.
    double Apply(double new_volts, double seconds);
    /// What flows once a step has settled.
    [[nodiscard]] double Steady_Current() const { return volts / resistance; }
};

} // namespace sim
