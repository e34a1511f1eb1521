// The PID controller that the chamber, the ZELK II and the thermal accessory have in common.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "accessories/usb_instruments/accessory_link.h"

namespace qmb {

/// Absolute zero as the controllers count it. As a set point it switches the heater off.
inline constexpr double Heater_Off_Celsius = -273.0;
inline constexpr double Heater_Counts_Per_Degree = 4.0;

/// A record in the state in which a reset leaves its heater. The limit is only recorded, never enforced.
template <typename Record>
constexpr Record With_Heater_Defaults(Record record)
{
    record.Set_Point = record.Requested_Set_Point = Heater_Off_Celsius;
    record.Temperature_Limit = 99.0;
    record.Kp = 30.0;
    record.Ki = 0.07;
    record.Kd = 0.5;
    return record;
}

using Gain_Words = std::array<uint16_t, 3>;

/// Nothing when a gain is NaN, negative or too large for its word.
std::optional<Gain_Words> Encode_Gains(double kp, double ki, double kd);

/// Appends the words of a set-point command in the controller's byte order.
void Append_Set_Point(Accessory_Packet& packet, uint16_t set_point, const Gain_Words& gains, std::endian order);

/// The heater's 10-bit pulse width, as the controller's two registers hold it.
struct Heater_Duty {
    uint8_t upper_register;
    uint8_t lower_register;

    /// As the reply to a set point gives it.
    [[nodiscard]] uint32_t Percent() const;
    /// As a status reply gives it.
    [[nodiscard]] uint32_t Inverted_Percent() const;
};

} // namespace qmb
