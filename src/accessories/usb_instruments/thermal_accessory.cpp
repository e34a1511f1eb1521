/*
 * Switches the accessory's heater off with one set-point packet and then asks for its status, each
 * over an Accessory_Link of its own. The status goes out whatever became of the first command, and
 * since the function returns nothing, its caller never learns of a missing device or a failed
 * exchange.
 */
#include "accessories/usb_instruments/thermal_accessory.h"

#include "accessories/usb_instruments/heater.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

constexpr Accessory_Kind Kind{.interface_guid = Thermal_Accessory_Interface_Guid,
                              .not_found = Error::Thermal_Not_Attached,
                              .open_failed = Error::Thermal_Open_Failed,
                              .read_failed = Error::Thermal_Read_Failed,
                              .write_failed = Error::Thermal_Write_Failed};

constexpr uint8_t Heater_Disabled = 0;
constexpr auto Off_Set_Point = static_cast<int16_t>(Heater_Off_Celsius * Heater_Counts_Per_Degree);
constexpr double Default_Kp = 50.0;
constexpr double Default_Ki = 0.3;
constexpr double Default_Kd = 0.0;
constexpr auto Status_Delay = 10ms;

} // namespace

// The replies are read so that none is left in the pipe. Nobody could ask for what they say.
void Reset_Thermal_Accessory()
{
    Accessory_Packet off{Accessory_Set_Command, Heater_Disabled};
    // Gains that cannot be encoded fall back to a value-initialised Gain_Words, so the packet that
    // switches the heater off goes out either way.
    const Gain_Words gains = Encode_Gains(Default_Kp, Default_Ki, Default_Kd).value_or(Gain_Words{});
    Append_Set_Point(off, Off_Set_Point, gains, std::endian::little);
    Accessory_Link(Kind).Tell(std::move(off));
    Accessory_Link(Kind).Tell({Accessory_Status_Command}, Status_Delay);
}

} // namespace qmb
