// The controller tells its ranges only by name, such as "100 mm/s". The host needs them as numbers.
// A name whose unit is not understood gives 0.
#pragma once

#include <string_view>

namespace qmb {

/// Micrometres per volt of the analog output. Nanometres are understood over TCP only.
double Displacement_Per_Volt(std::wstring_view name, bool tcp);
/// Millimetres per second and volt of the analog output.
double Velocity_Per_Volt(std::wstring_view name, bool tcp);
/// Kilohertz over TCP. On a serial port, the whole number with which the name starts.
double Bandwidth_Value(std::wstring_view name, bool tcp);

} // namespace qmb
