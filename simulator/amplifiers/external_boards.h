// What stands between a tester and an external amplifier. Fit one with tester.Fit<Kind>(...).
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "simulator/amplifiers/parts.h"
#include "simulator/core/outputs.h"
#include "simulator/tester/tester.h"

namespace sim {

/// An external amplifier, as far as a range record tells of it.
struct Amplifier_Rating {
    int32_t volts = 4000;
    int32_t gain = 400000; ///< In thousandths.
    int32_t kind = 6;

    [[nodiscard]] Words Record() const
    {
        return {kind, volts, 10000, 100000000, gain, 400000, 5500, 5501, 9000, 20000};
    }
};

class Route_Switch {
public:
    virtual ~Route_Switch() = default;

    /// The route that connects an amplifier to the sample: 1 to 3, or 0 for none.
    [[nodiscard]] virtual int Live_Route() const = 0;
    /// 0 to 2 steps by which the return signal is divided down.
    [[nodiscard]] virtual int Attenuation() const = 0;
    /// From the tester's output socket to the sample: 1 while no route is live.
    [[nodiscard]] double Gain() const { return Live_Route() != 0 ? Live_Gain() : 1.0; }

private:
    [[nodiscard]] virtual double Live_Gain() const = 0;
};

enum class Board_Link {
    Bus,
    Port,          ///< The older amplifier port, reached by requests 0x25 and 0x26,
    Mirrored_Port, ///< and that of the testers whose buses are mirrored.
};

/// A board with relays, an ID memory and a range memory for each route.
class Amplifier_Board : public Route_Switch {
public:
    /// Type 2100, 2200, 2300, 2400, 2500, 2700 or 2750. Both routes have an amplifier of this rating.
    explicit Amplifier_Board(Tester& tester, int32_t type = 2300, Amplifier_Rating rating = {},
                             Board_Link link = Board_Link::Bus);

    [[nodiscard]] int Live_Route() const override;
    [[nodiscard]] int Attenuation() const override;
    /// At rest no route is live.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// The transfers of its identity memory, by which a library knows its type, and so its idle byte.
    [[nodiscard]] bool Identified_By(const Event& event) const;
    [[nodiscard]] Board_Link Link() const { return link_; }

    I2C_EEPROM id_memory;
    std::array<I2C_EEPROM, 2> range_memories;
    bool fault = false;
    /// What the status port reads in place of the relays' state.
    std::optional<uint8_t> stuck_status;
    uint8_t output;
    /// Register 6 of the route expander. While a pin is an input, its relay is open.
    uint8_t output_pins_as_inputs;

private:
    [[nodiscard]] double Live_Gain() const override;
    /// The later boards have the same relays on the mirrored pins.
    [[nodiscard]] uint8_t As_Wired(uint8_t byte) const { return type_ >= 2300 ? Mirrored(byte) : byte; }
    [[nodiscard]] uint8_t Status() const;
    I2C_EEPROM* Memory_Of_Key(uint8_t key);
    void Attach_To_Bus(I2C_Bus& bus);
    void Attach_To_Port(Tester& tester, bool mirrored);
    [[nodiscard]] int Route_With(uint8_t output_byte, uint8_t pins_as_inputs) const;

    int32_t type_;
    Board_Link link_ = Board_Link::Bus;
    size_t mux_channel_ = 0;
    uint8_t register_ = 0;
};

/// A board whose controller switches its one route.
class HV_Interface : public Route_Switch {
public:
    /// The default code is that of a 4000 V amplifier with a gain of 400.
    explicit HV_Interface(Tester& tester, uint32_t code = 0x200010, double gain = 400, uint16_t type = 2751);

    [[nodiscard]] int Live_Route() const override { return switches_[3] && !switches_[4] ? 1 : 0; }
    [[nodiscard]] int Attenuation() const override { return switches_[0] + switches_[2]; }
    /// At rest its route is open.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

    uint32_t board_code;
    /// 0x80 watchdog, 0x40 interlock, 0x20 and 0x10 the amplifier's own faults.
    uint8_t flags = 0;

private:
    [[nodiscard]] double Live_Gain() const override { return gain_; }
    [[nodiscard]] Bytes Status() const;
    void Obey(const Bytes& frame);

    double gain_;
    uint16_t type_;
    /// By command, from 0xC0 on.
    std::array<bool, 7> switches_{false, false, false, false, true, false, true};
};

/// The 200 V amplifier that stays in the drive path, with a range record for each of its gains.
class External_200V_Amplifier {
public:
    explicit External_200V_Amplifier(Tester& tester);

    [[nodiscard]] double Gain() const;
    /// At rest its gain pins stand as its reset leaves them: all three high, as for gain 0.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// By the probe of its expander: a library that finds no acknowledge there takes it as absent. Its other reads
    /// only tell whether it is plugged in, and no expander minds the rest pattern written without them.
    [[nodiscard]] static bool Identified_By(const Event& event) { return event.Probes_I2C(0x4A); }

    IO_Expander& expander;
    I2C_EEPROM& range_memory;
};

} // namespace sim
