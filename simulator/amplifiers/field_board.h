// The magnetic-field board: seven DACs, eight relays and one ADC.
#pragma once

#include <array>

#include "simulator/amplifiers/parts.h"
#include "simulator/tester/tester.h"

namespace sim {

class Field_Board {
public:
    explicit Field_Board(Tester& tester);

    [[nodiscard]] bool Relay_Closed(size_t channel) const;
    [[nodiscard]] bool On_ADC(size_t channel) const;

    /// The DACs' outputs. Channel 4 has none, and reads whatever is put here.
    std::array<double, 8> volts{};

private:
    [[nodiscard]] Bytes Convert() const;

    std::array<IO_Expander*, 8> expanders_{};
};

} // namespace sim
