#include "accessories/amplifiers/external_200v.h"

#include <optional>

#include "accessories/bus/addresses.h"
#include "common/amplifier_state.h"
#include "common/export_guard.h"
#include "platform/host.h"

namespace qmb {
namespace {

constexpr I2C_Address Amplifier = Bus_Address::External_200_V_Expander;

// The expander's pins
constexpr uint8_t Sensed_Gain_Pins = 0x06; ///< The amplifier pulls them up when they are not driven.
constexpr uint8_t Input_Pins = 0x40;
constexpr uint8_t Unrelated_Pins = 0x71;
constexpr uint8_t Disabled = 0x80;

constexpr int32_t No_Gain = 0;

constexpr auto Relay_Time = 200ms;

/// The configuration that a presence check has still to put back. Until then the gain pins do not follow the outputs.
std::optional<uint8_t> Suspended_Configuration;
const Load_State Presence_Check_State{Suspended_Configuration};

bool Restore_Configuration()
{
    if (Suspended_Configuration && Write_I2C_Register(Amplifier, Expander::Configuration, *Suspended_Configuration))
        Suspended_Configuration.reset();
    return !Suspended_Configuration;
}

constexpr uint8_t Gain_Pattern(int32_t gain)
{
    switch (gain) {
    case 10:
        return 0x77;
    case 50:
        return 0x7B;
    case 100:
        return 0x7D;
    default:
        return 0x7F;
    }
}

/// Lets go of the gain pins that are driven high, and sees whether they stay there.
std::optional<bool> Driven_Pins_Stay_High(uint8_t configuration)
{
    const std::optional<uint8_t> outputs = Read_I2C_Register(Amplifier, Expander::Output);
    if (!outputs)
        return {};
    const uint8_t high = *outputs & Sensed_Gain_Pins;
    Suspended_Configuration = configuration;
    if (!Write_I2C_Register(Amplifier, Expander::Configuration, high | Input_Pins))
        return {};
    platform::Sleep(20ms);
    const std::optional<uint8_t> pins = Read_I2C_Register(Amplifier, Expander::Input);
    if (!Restore_Configuration() || !pins)
        return {};
    return (high & ~*pins) == 0;
}

/// Whether an amplifier is plugged into the expander. Nothing when a transfer failed.
std::optional<bool> Sense_Amplifier()
{
    // One missed acknowledge does not make an amplifier that was there count as gone.
    if (!Probe_I2C_Address(Amplifier) && !(External_200_V_Amp_Present && Probe_I2C_Address(Amplifier)))
        return false;
    if (!Restore_Configuration())
        return {};
    const std::optional<uint8_t> configuration = Read_I2C_Register(Amplifier, Expander::Configuration);
    const std::optional<uint8_t> pins = configuration ? Read_I2C_Register(Amplifier, Expander::Input) : std::nullopt;
    if (!configuration || !pins)
        return {};
    if ((*configuration & Sensed_Gain_Pins) == 0)
        return Driven_Pins_Stay_High(*configuration);
    return (~*pins & *configuration & Sensed_Gain_Pins) == 0;
}

/// A check that breaks off gives nothing, and does not make the amplifier count as gone.
std::optional<bool> Check_External_200_V_Amplifier()
{
    const std::optional<bool> present = Sense_Amplifier();
    External_200_V_Amp_Present = present.value_or(External_200_V_Amp_Present);
    return present;
}

bool Set_External_Amp_Gain_Bits(int32_t gain)
{
    const std::optional<bool> present = Check_External_200_V_Amplifier();
    if (present == false)
        return false;
    const std::optional<uint8_t> pins = present ? Read_I2C_Register(Amplifier, Expander::Input) : std::nullopt;
    // No expander minds the rest pattern, so an amplifier that could not be looked at is still taken back to it.
    if (!pins && gain != No_Gain)
        return false;
    if (pins && (*pins | Unrelated_Pins) == Gain_Pattern(gain))
        return true;

    const bool written = Write_I2C_Register(Amplifier, Expander::Output, Gain_Pattern(gain));
    if (!pins || (*pins & Disabled) != 0)
        platform::Sleep(Relay_Time);
    return written;
}

} // namespace

void Reset_External_200_V_Amplifier()
{
    Suspended_Configuration.reset();
    External_200_V_Amp_Present = Probe_I2C_Address(Amplifier);
    if (!External_200_V_Amp_Present)
        return;
    External_Amp_Gain = No_Gain;
    Write_I2C_Register(Amplifier, Expander::Output, Gain_Pattern(No_Gain));
    const bool configured = Write_I2C_Register(Amplifier, Expander::Configuration, Input_Pins);
    platform::Sleep(Relay_Time);
    if (configured)
        Check_External_200_V_Amplifier();
}

bool Select_External_Amp_Gain(int32_t gain)
{
    const bool switched = Set_External_Amp_Gain_Bits(gain);
    if (switched || !External_200_V_Amp_Present)
        External_Amp_Gain = gain;
    return switched;
}

} // namespace qmb

uint8_t QMB_CALL Set_External_200_V_Gain(int32_t gain)
{
    return qmb::Guarded(false, [&] { return qmb::Select_External_Amp_Gain(gain); });
}
