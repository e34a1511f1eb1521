// The ZELK II and the thermal accessory.
#pragma once

#include "simulator/core/outputs.h"
#include "simulator/instruments/usb_instrument.h"

namespace sim {

class ZELK_II : public Usb_Instrument {
public:
    ZELK_II();

    /// Its set point goes in quarter degrees; -273 degrees is off. A set point of 0 degrees is one to heat to.
    static constexpr int16_t Off = -273 * 4;

    /// At rest the heater is off: its set point at -273 degrees or below.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

    Thermocouple thermocouple;
    /// Off from power-up.
    int16_t set_point_counts = Off;
    /// Of 1024.
    unsigned duty = 0;
    Philtec_Sensor sensor;

private:
    Reply Obey(const Bytes& packet) override;
};

class Thermal_Accessory : public Usb_Instrument {
public:
    Thermal_Accessory();

    /// At rest its heater is off.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

    bool heater_enabled = false;

private:
    Reply Obey(const Bytes& packet) override;
};

} // namespace sim
