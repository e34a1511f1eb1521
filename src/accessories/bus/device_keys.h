// The parts of an amplifier board by the keys under which the testers' older amplifier port knows them,
// and the bus devices that stand for them where the board is on the I2C bus.
#pragma once

#include <cstdint>
#include <optional>

namespace qmb {

/// A memory has one key for writing and another for reading.
enum class Device_Key : int8_t {
    Internal_Amp_Memory = -84,
    Route_1_Memory_Write = 16,
    Route_1_Memory_Read = 17,
    Route_2_Memory_Write = 18,
    Route_2_Memory_Read = 19,
    Route_Status = 20,
    Route_Output = 21, ///< Written with the output byte in the place of the address.
    Board_ID_Write = 112,
    Board_ID_Read = 113,
};

// Nothing, or false, without an accessory bus, for a key of the other direction, and when a transfer failed.
std::optional<uint8_t> Read_I2C_Accessory(Device_Key key, uint16_t address);
bool Write_I2C_Accessory(Device_Key key, uint16_t address, uint8_t value);

/// Channel 2, or channel 1 for any other number.
bool Select_I2C_Mux_Channel(int32_t channel);

} // namespace qmb
