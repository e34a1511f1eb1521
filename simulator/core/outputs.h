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
};

/// "1.500 V", for the texts of live outputs.
std::string Volts_Text(double volts);

} // namespace sim
