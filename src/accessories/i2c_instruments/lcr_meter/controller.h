// What the LCR meter's controller does itself, and the relays on its local bus.
// Whatever is sent leaves its code in the record's Command, where the host sees the last command that was run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "QMB_USB_Driver.h"
#include "accessories/i2c_instruments/converters.h"
#include "common/bytes.h"
#include "common/error.h"

namespace qmb::lcr {

/// For the commands that the controller knows by the host's code.
Error::Code Send(KVT_5521_LCR_Command command, const std::vector<uint8_t>& arguments = {});
/// The same, with the arguments left at the start of the transfer area, where the host would have put them.
Error::Code Send_Staged(KVT_5521_LCR_Command command, const std::vector<uint8_t>& arguments);
/// Into the transfer area.
Error::Code Read_Status();

/// Fails with Error::LCR_Internal_Write_Failed. So it does, unsent, until a reset has found the meter; the message is
/// staged in the transfer area all the same.
Error::Code Tell(I2C_Address chip, const Chip_Message& message);
/// The reply lies in the transfer area. Nothing when the read failed.
std::optional<Const_Bytes> Ask(I2C_Address chip, uint8_t count);

// The host's own transfers, as it has staged them.
Error::Code Write_Staged();
Error::Code Read_Staged();

enum class Clock : uint8_t { At_Reset = 0x70, Fast = 0xF0, Slow = 0xF3 };
Error::Code Select_Clock(Clock clock);

enum class Path { Sample, Reference };

Error::Code Set_Up_Relays();
/// The same writes, each sent whether the other works or not.
Error::Code Release_Relays();
Error::Code Select_Path(Path path);
Path Selected_Path();
Error::Code Select_Range(int32_t index);
Error::Code Set_Sweep_Relay(bool sweeping);

} // namespace qmb::lcr
