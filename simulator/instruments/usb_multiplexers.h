// The two multiplexers.
#pragma once

#include "simulator/core/outputs.h"
#include "simulator/instruments/usb_instrument.h"

namespace sim {

class Mux_6643 : public Usb_Instrument {
public:
    explicit Mux_6643(const std::string& serial_number = "6643 0001");

    /// At rest every relay is open.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

    uint8_t relays_a = 0;
    uint8_t relays_b = 0;
    Thermocouple thermocouple;
    /// Four texts of 16 bytes from address 8 on.
    Bytes memory = Bytes(512);

private:
    Reply Obey(const Bytes& packet) override;
};

class Mux_Q9315X : public Usb_Instrument {
public:
    Mux_Q9315X();

    /// At rest every relay is open.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

    uint16_t relays = 0;
    Thermocouple thermocouple;

private:
    Reply Obey(const Bytes& packet) override;
};

} // namespace sim
