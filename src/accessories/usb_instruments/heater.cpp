#include "accessories/usb_instruments/heater.h"

namespace qmb {
namespace {

/// Follows the set point in every controller's command.
constexpr uint16_t Controller_Setup_Word = 12;
constexpr uint32_t Full_Duty = 1024;

bool Fits_Word(double value)
{
    return value >= 0 && value < UINT16_MAX + 1.0;
}

uint32_t Counts(const Heater_Duty& duty)
{
    return duty.upper_register * 4U | (duty.lower_register >> 4U & 3U);
}

} // namespace

std::optional<Gain_Words> Encode_Gains(double kp, double ki, double kd)
{
    const double p = kp * 4;
    const double i = ki * 1000;
    const double d = kd * 1000;
    if (!Fits_Word(p) || !Fits_Word(i) || !Fits_Word(d))
        return {};
    return Gain_Words{static_cast<uint16_t>(p), static_cast<uint16_t>(i), static_cast<uint16_t>(d)};
}

void Append_Set_Point(Accessory_Packet& packet, uint16_t set_point, const Gain_Words& gains, std::endian order)
{
    const size_t first = order == std::endian::little ? 0 : 1;
    for (const uint16_t word : {set_point, Controller_Setup_Word, gains[0], gains[1], gains[2]}) {
        packet.push_back(Byte_Of(word, first));
        packet.push_back(Byte_Of(word, 1 - first));
    }
}

uint32_t Heater_Duty::Percent() const
{
    return Counts(*this) * 100 / Full_Duty;
}

uint32_t Heater_Duty::Inverted_Percent() const
{
    return (Full_Duty - Counts(*this)) * 100 / Full_Duty;
}

} // namespace qmb
