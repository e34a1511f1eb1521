// The factory values of every internal amplifier that has a memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QMB_USB_Driver.h"

namespace qmb {

inline constexpr uint32_t Max_Stored_Ranges = 3;

struct Internal_Amp_Description {
    uint32_t id = 0;
    std::string name;
    std::string part_number;
    std::vector<Amplifier_Range> ranges; ///< From range 1 up.
};

/// Nothing for an ID that is not known.
std::optional<Internal_Amp_Description> Load_Default_Amp_Ranges(uint32_t id);

} // namespace qmb
