#include "simulator/amplifiers/field_board.h"

#include <algorithm>
#include <cmath>

namespace sim {

Field_Board::Field_Board(Tester& tester)
{
    constexpr std::array<uint8_t, 8> dac_addresses{0x20, 0x24, 0x44, 0x60, 0, 0xC0, 0xE0, 0xE4};
    for (size_t channel = 0; channel < volts.size(); ++channel) {
        expanders_[channel] = &tester.bus.Attach<IO_Expander>(0x30 + 2 * channel);
        const auto update = [this, channel](const Bytes& data) {
            if (data.size() == 3 && data[0] == 0x30)
                volts[channel] = ((data[1] << 8 | data[2]) - 32768) * 10.036 / 32768;
        };
        if (dac_addresses[channel] != 0)
            tester.bus.Attach<Wired_Device>(dac_addresses[channel], update, [] { return Bytes{}; });
    }
    tester.bus.Attach<Wired_Device>(
        0x90, [](const Bytes&) {}, [this] { return Convert(); });
}

bool Field_Board::Relay_Closed(size_t channel) const
{
    const IO_Expander& expander = *expanders_.at(channel);
    return (expander.output & ~expander.inputs & 0x02) != 0;
}

bool Field_Board::On_ADC(size_t channel) const
{
    return (expanders_.at(channel)->Pins() & 0x04) == 0;
}

Bytes Field_Board::Convert() const
{
    double input = 0;
    for (size_t channel = 0; channel < volts.size(); ++channel)
        input += On_ADC(channel) ? volts[channel] : 0;
    const long counts = std::clamp(std::lround(input * 3200), 0L, 0xFFFFL);
    return {static_cast<uint8_t>(counts >> 8), static_cast<uint8_t>(counts)};
}

} // namespace sim
