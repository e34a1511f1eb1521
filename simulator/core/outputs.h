// What an instrument says of its outputs that are not at rest, as its protocol defines rest.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "simulator/core/event.h"

namespace sim {

struct Live_Output {
    /// The output first, then how it stands: "Vout1 of the LCR meter at 1.500 V".
    std::string what;
    /// Whether the event is a write that would bring this output to rest, judged on the instrument as it stands.
    std::function<bool(const Event&)> rested_by;
    /// Whether the event is one by which a library finds the part that has this output, and without which it is to
    /// leave it be; none where the instrument is found as a whole.
    std::function<bool(const Event&)> found_by = nullptr;
};

/// "1.500 V", for the texts of live outputs.
std::string Volts_Text(double volts);

} // namespace sim
