// The ZELK II and the thermal accessory.
#pragma once

#include "simulator/instruments/usb_instrument.h"

namespace sim {

class ZELK_II : public Usb_Instrument {
public:
    ZELK_II();

    Thermocouple thermocouple;
    int16_t set_point_counts = 0;
    /// Of 1024.
    unsigned duty = 0;
    Philtec_Sensor sensor;

private:
    Reply Obey(const Bytes& packet) override;
};

class Thermal_Accessory : public Usb_Instrument {
public:
    Thermal_Accessory();

    bool heater_enabled = false;

private:
    Reply Obey(const Bytes& packet) override;
};

} // namespace sim
