// The selected tester's identity and calibration memory, as bytes and as texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/error.h"

namespace qmb {

// Both reach the memory as the family words say. They give Error::I2C_Write for any access that failed, and refuse
// with it, sending nothing, an access that the family words make otherwise than the tester at Current_Tester_Index
// would. A read that fails leaves zeros.
Error::Code Read_Tester_EEPROM(uint16_t address, Bytes data);
Error::Code Write_Tester_EEPROM(uint16_t address, Const_Bytes data);

bool Has_New_EEPROM_Layout();

/// Empty when it cannot be read.
std::string Tester_Serial_Number();

inline constexpr size_t Max_Tester_Name_Length = 31;
// The name is read and written of testers that are not the selected one, under a Tester_Turn (tester/tester_record.h).
/// The name in the memory, or the model's name where the memory has no room for one. Empty when it cannot be read.
std::string Read_Tester_Name();
/// Writes nothing, and fails, for an empty or overlong name and on a model with a fixed one.
Error::Code Write_Tester_Name(std::string_view name);

} // namespace qmb
