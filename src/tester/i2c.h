// The selected tester's I2C bus, tunnelled through vendor requests.
// Every write leaves 0 or Error::I2C_Write in Last_Driver_Error, and every read 0 or Error::I2C_Read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "common/bytes.h"
#include "common/error.h"

namespace qmb {

/// The 7-bit address shifted left, with the read bit clear.
using I2C_Address = uint8_t;
/// From one 7-bit address to the next.
inline constexpr I2C_Address I2C_Address_Step = 2;

/// Whether a device acknowledges. False at once on a tester without an accessory bus.
bool Probe_I2C_Address(I2C_Address address);

bool Write_I2C_Bytes(I2C_Address address, Const_Bytes data);
bool Write_I2C_Bytes(I2C_Address address, std::initializer_list<uint8_t> data);
bool Read_I2C_Bytes(I2C_Address address, Bytes data);

bool Write_I2C_Register(I2C_Address address, uint8_t index, uint8_t value);
/// Nothing when the index could not be written or the byte could not be read.
std::optional<uint8_t> Read_I2C_Register(I2C_Address address, uint8_t index);

// EEPROMs with 16-bit word addresses and pages of 32 bytes.
Error::Code Read_I2C_EEPROM_Block(I2C_Address address, uint16_t word_address, Bytes data);
/// Returns when the last page's write cycle has ended.
Error::Code Write_I2C_EEPROM_Block(I2C_Address address, uint16_t word_address, Const_Bytes data);

} // namespace qmb
