/*
 * Formats voltages with three decimals, so 1.5 becomes "1.500 V".
 */
#include "simulator/core/outputs.h"

#include <cstdio>

namespace sim {

std::string Volts_Text(double volts)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f V", volts);
    return text;
}

} // namespace sim
