// Single bytes to and from the external amplifier boards, over whichever link the tester's family has for them.
#pragma once

#include <cstdint>
#include <optional>

#include <gsl/util>

#include "accessories/bus/device_keys.h"
#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

/// Channel 1 is on the I2C bus, and channel 2 on the tester's older amplifier port. Otherwise that port is channel 1.
inline bool Use_Tester_I2C_Path = false;
inline const Load_State Amp_Interface_State{Use_Tester_I2C_Path};
inline const Tester_State Amp_Interface_Path{Use_Tester_I2C_Path};

/// Sets Use_Tester_I2C_Path until the returned object goes out of scope.
[[nodiscard]] inline auto Override_Tester_I2C_Path(bool use)
{
    const bool saved = Use_Tester_I2C_Path;
    Use_Tester_I2C_Path = use;
    return gsl::finally([saved] { Use_Tester_I2C_Path = saved; });
}

/// The selected tester can reach channel 1 over its I2C bus, if Use_Tester_I2C_Path says so.
bool Family_Has_I2C_Amp_Path();
/// The selected tester can write to a board at all. On the others, a write does nothing and succeeds.
bool Has_Amp_Port();

/// Ends an access.
void Write_Amp_Interface_Control(int32_t channel);

// One whole access each. Nothing, or false, when the transfer failed.
std::optional<uint8_t> Read_Amp_Interface_Byte(int32_t channel, Device_Key key, uint16_t address);
bool Write_Amp_Interface_Byte(int32_t channel, Device_Key key, uint16_t address, uint8_t value);

// The route expander of a board that is not behind a high-voltage interface.
// The masks are the board's own: from type 2300 on, the status pins are in the opposite order.
std::optional<uint8_t> Amp_Interface_Status(int32_t channel, uint8_t mask);
std::optional<uint8_t> Amp_Interface_Flag(int32_t channel, uint8_t mask);
/// 0 where the outputs cannot be read back.
std::optional<uint8_t> Read_Amp_Route_Output(int32_t channel);

} // namespace qmb
