// The oscilloscope of the small testers.
#pragma once

#include <functional>

#include "simulator/tester/tester.h"

namespace sim {

/// Products 0xFE01 and 0xFE02 capture into their memory; the sensor tester, 0xFE03, streams on a bulk pipe.
/// Fit it after the sequencer.
class Oscilloscope {
public:
    explicit Oscilloscope(Tester& tester);

    /// Byte k of a capture or of the stream.
    std::function<uint8_t(size_t k)> signal = [](size_t k) { return static_cast<uint8_t>(k + 1); };
    bool capturing = false;

private:
    [[nodiscard]] bool Ready() const;
    Bytes Next_Bytes(size_t length);

    double ready_at_ = 0;
    size_t position_ = 0;
};

} // namespace sim
