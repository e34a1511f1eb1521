/*
 * Simulates the field board as separate chips on the tester's I2C bus: DACs that set a voltage per
 * channel, an expander per channel that drives its relay and its switch to the ADC, and the ADC
 * itself. Bus writes update the voltages and expanders, and an ADC read sums the channels switched
 * to it at that moment. Live outputs are derived from the same state, with a DAC and a relay
 * reported separately even on one channel.
 */
#include "simulator/amplifiers/field_board.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace sim {
namespace {

uint8_t Expander_Address(size_t channel)
{
    // Steps of 2, because the lowest bit of an I2C address byte gives the direction: channel 0 is
    // at 0x30, channel 7 at 0x3E.
    return static_cast<uint8_t>(0x30 + 2 * channel);
}

/// A library must see the chip of a channel answer before it writes to it.
std::function<bool(const Event&)> Found_By_Probe(uint8_t address)
{
    return [address](const Event& event) { return event.Probes_I2C(address); };
}

} // namespace

Field_Board::Field_Board(Tester& tester)
{
    for (size_t channel = 0; channel < volts.size(); ++channel) {
        expanders_[channel] = &tester.bus.Attach<IO_Expander>(Expander_Address(channel));
        const auto update = [this, channel](const Bytes& data) {
            // The code is offset binary, high byte first: 0x8000 is exactly 0 V, 0x0000 is -10.036
            // V. Frames of another length or command leave the voltage alone.
            if (data.size() == 3 && data[0] == 0x30)
                volts[channel] = ((data[1] << 8 | data[2]) - 32768) * 10.036 / 32768;
        };
        if (DAC_Addresses[channel] != 0)
            tester.bus.Attach<Wired_Device>(DAC_Addresses[channel], update, [] { return Bytes{}; });
    }
    tester.bus.Attach<Wired_Device>(
        0x90, [](const Bytes&) {}, [this] { return Convert(); });
}

bool Field_Board::Relay_Closed(size_t channel) const
{
    const IO_Expander& expander = *expanders_.at(channel);
    // The output bit must be set and the pin must not be an input.
    return (expander.output & ~expander.inputs & 0x02) != 0;
}

bool Field_Board::On_ADC(size_t channel) const
{
    return (expanders_.at(channel)->Pins() & 0x04) == 0;
}

std::vector<Live_Output> Field_Board::Live_Outputs() const
{
    std::vector<Live_Output> live;
    for (size_t channel = 0; channel < volts.size(); ++channel) {
        const std::string name = " " + std::to_string(channel) + " of the field board";
        if (DAC_Addresses[channel] != 0 && volts[channel] != 0)
            live.push_back({.what = "DAC" + name + " at " + Volts_Text(volts[channel]),
                            .rested_by =
                                [address = DAC_Addresses[channel]](const Event& event) {
                                    const std::optional<Bytes> bytes = event.I2C_Bytes_To(address);
                                    // Just the exact frame for code 0x8000 counts, which makes the
                                    // voltage compare equal to 0 above.
                                    return bytes && *bytes == Bytes{0x30, 0x80, 0x00};
                                },
                            .found_by = Found_By_Probe(DAC_Addresses[channel])});
        if (Relay_Closed(channel))
            live.push_back({.what = "relay" + name + ", closed",
                            .rested_by =
                                [this, channel](const Event& event) {
                                    const std::optional<Bytes> bytes = event.I2C_Bytes_To(Expander_Address(channel));
                                    if (!bytes || bytes->empty())
                                        return false;
                                    // Trying the write on a copy accepts both ways to open the
                                    // relay: clearing its output bit or making its pin an input.
                                    IO_Expander after = *expanders_.at(channel);
                                    after.Write(*bytes);
                                    return (after.output & ~after.inputs & 0x02) == 0;
                                },
                            .found_by = Found_By_Probe(Expander_Address(channel))});
    }
    return live;
}

void Field_Board::Close_Relay(size_t channel)
{
    // Sets the state directly, without a bus transfer, so no event shows that the relay was
    // closed.
    expanders_.at(channel)->output |= 0x02;
    expanders_.at(channel)->inputs = static_cast<uint8_t>(expanders_.at(channel)->inputs & ~0x02);
}

Bytes Field_Board::Convert() const
{
    double input = 0;
    for (size_t channel = 0; channel < volts.size(); ++channel)
        input += On_ADC(channel) ? volts[channel] : 0;
    // 3200 counts per volt: 1 V gives 0x0C80, sent high byte first. A negative sum reads 0, and
    // one above about 20.48 V stays at 0xFFFF.
    const long counts = std::clamp(std::lround(input * 3200), 0L, 0xFFFFL);
    return {static_cast<uint8_t>(counts >> 8), static_cast<uint8_t>(counts)};
}

} // namespace sim
