// The temperature chamber and the dual e31 fixture, which run the same firmware.
#pragma once

#include <array>
#include <optional>

#include "simulator/core/outputs.h"
#include "simulator/instruments/usb_instrument.h"

namespace sim {

class Stage : public Usb_Instrument {
public:
    bool initialised = false;
    uint8_t error_bits = 0;
    /// The status word but for its bit 0, which is the motor's.
    uint8_t switch_bits = 0xD0;

    /// How many status replies say "busy" after a move, and after a line for the sensor.
    int polls_per_move = 1;
    int polls_per_line = 1;
    int motor_busy_polls = 0;
    int sensor_busy_polls = 0;
    bool ignores_stop = false;

    /// Of the probe's travel, in sixteenths of a step from its retracted end.
    static constexpr int Probe_Travel = 40000 * 16;
    /// Where the probe is. A move takes it to its end once a status has said that the motor is idle again; a move of
    /// 0xFFFF runs to the end of the travel, and a stop leaves the probe where it was.
    int probe_position = Probe_Travel / 2;
    /// Where the probe comes to rest if nobody stops it. A run to an end of the travel ends there by itself, at the
    /// limit switch, whether or not anybody asks for a status.
    [[nodiscard]] int Resting_Position() const
    {
        return running_to_an_end_ && probe_target_ ? *probe_target_ : probe_position;
    }
    [[nodiscard]] bool Probe_Retracted() const { return Resting_Position() < Probe_Travel / 10; }

    std::array<std::string, 2> display;
    Bytes memory = Bytes(512);
    bool memory_locked = false;
    Philtec_Sensor sensor;

    /// The last move was stopped by 0xA4.
    bool probe_stopped = false;

protected:
    using Usb_Instrument::Usb_Instrument;

    /// At rest the motor does not run, or runs to the retracted end, where it ends by itself.
    void Add_Live_Motor(std::vector<Live_Output>& live, const std::string& name) const;

    Reply Obey(const Bytes& packet) override;
    virtual Bytes Status();

private:
    void Start_Move(const Bytes& packet);

    std::optional<int> probe_target_;
    bool running_to_an_end_ = false;
};

class E31_Fixture : public Stage {
public:
    E31_Fixture();

    /// At rest its motor does not run.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
};

class Chamber : public Stage {
public:
    explicit Chamber(uint16_t version = 0x0606);

    [[nodiscard]] double Set_Point() const { return set_point_counts / 4.0 - 273; }
    /// At rest the heater is off (its set point -273 degrees), the motor does not run, and the probe is retracted: a
    /// probe that a stop left out is not at rest.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// By its device descriptor, without which a library takes it as absent.
    [[nodiscard]] bool Identified_By(const Event& event) const
    {
        return event.device == this && event.kind == Event::Descriptor;
    }

    Thermocouple thermocouple;
    uint16_t set_point_counts = 0;
    /// Of 1024.
    unsigned duty = 0;
    bool digital_reads = true;

private:
    Reply Obey(const Bytes& packet) override;
    Bytes Status() override;
    void Put_Heater(Bytes& reply) const;
};

} // namespace sim
