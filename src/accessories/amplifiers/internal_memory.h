// The internal amplifiers' own memories: the controller's, or the EEPROM beside an expander.
#pragma once

#include <cstdint>
#include <optional>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/default_ranges.h"

namespace qmb {

/// Runs an access on the bus, whichever path the external boards use, and ends it.
template <typename Access>
auto Access_Internal_Amplifier(Access access)
{
    const auto path = Override_Tester_I2C_Path(true);
    const auto end = gsl::finally([] { Write_Amp_Interface_Control(1); });
    return access();
}

/// Amp_ID::Invalid when it cannot be read, or is not an amplifier's.
uint32_t Read_Controller_ID();
/// Nothing when there is no EEPROM; Amp_ID::Invalid when it is not an amplifier's.
std::optional<uint32_t> Read_Expander_Amplifier_ID();

/// Nothing when a transfer failed, and for an ID whose memory has no known layout.
std::optional<Internal_Amp_Description> Read_Internal_HVA_EEPROM(uint32_t id);
/// Into a controller. False, likewise.
bool Write_Internal_HVA_EEPROM(const Internal_Amp_Description& amplifier);

/// Fills the EEPROM of an amplifier with an expander with its factory records.
bool Write_Expander_Amplifier_Defaults(uint32_t id);

} // namespace qmb
