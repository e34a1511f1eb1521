// The magnetic-field board: seven DACs, eight relays and one ADC.
#pragma once

#include <array>

#include "simulator/amplifiers/parts.h"
#include "simulator/core/outputs.h"
#include "simulator/tester/tester.h"

namespace sim {

class Field_Board {
public:
    explicit Field_Board(Tester& tester);

    [[nodiscard]] bool Relay_Closed(size_t channel) const;
    [[nodiscard]] bool On_ADC(size_t channel) const;
    /// At rest every DAC is at 0.0 V and every relay open. Each is found by the probe of its own chip, which a library
    /// must see answer.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// Closes the channel's relay, as a host may have left it.
    void Close_Relay(size_t channel);

    /// By channel; channel 4 has no DAC.
    static constexpr std::array<uint8_t, 8> DAC_Addresses{0x20, 0x24, 0x44, 0x60, 0, 0xC0, 0xE0, 0xE4};

    /// The DACs' outputs. Channel 4 has none, and reads whatever is put here.
    std::array<double, 8> volts{};

private:
    [[nodiscard]] Bytes Convert() const;

    std::array<IO_Expander*, 8> expanders_{};
};

} // namespace sim
