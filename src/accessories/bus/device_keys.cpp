/*
 * Turns a key and an address into a one-byte transfer on the accessory bus. The route expander's
 * registers are tried first; other keys are looked up in a table of memories, by read key or by
 * write key according to the direction. The row found names the multiplexer channel to select
 * before its EEPROM is accessed. That channel stays selected afterwards.
 */
#include "accessories/bus/device_keys.h"

#include <algorithm>

#include "accessories/bus/addresses.h"
#include "tester/models.h"

namespace qmb {
namespace {

struct Keyed_Memory {
    Device_Key read_key;
    Device_Key write_key;
    I2C_Address address;
    std::optional<int32_t> mux_channel;

    /// A single memory may sit on the bus without a multiplexer. With one that did not switch, the other route's
    /// memory would answer in its place.
    [[nodiscard]] bool Reach() const
    {
        return !mux_channel || Select_I2C_Mux_Channel(*mux_channel) ||
               (mux_channel == 1 && !Probe_I2C_Address(Bus_Address::Multiplexer));
    }
};

// The two route memories answer at the same address, 0xAA, and differ by their channel alone. The
// internal amplifier's memory has one key for both directions; the board ID memory is reached
// without selecting a channel.
constexpr Keyed_Memory Keyed_Memories[] = {
    {Device_Key::Internal_Amp_Memory, Device_Key::Internal_Amp_Memory, Bus_Address::Internal_Amp_Memory, 1},
    {Device_Key::Route_1_Memory_Read, Device_Key::Route_1_Memory_Write, Bus_Address::Range_Memory, 1},
    {Device_Key::Route_2_Memory_Read, Device_Key::Route_2_Memory_Write, Bus_Address::Range_Memory, 2},
    {Device_Key::Board_ID_Read, Device_Key::Board_ID_Write, Bus_Address::Board_ID_Memory, std::nullopt},
};

} // namespace

bool Select_I2C_Mux_Channel(int32_t channel)
{
    constexpr uint8_t channel_1 = 0x04;
    constexpr uint8_t channel_2 = 0x05;
    return Write_I2C_Bytes(Bus_Address::Multiplexer, {channel == 2 ? channel_2 : channel_1});
}

std::optional<uint8_t> Read_I2C_Accessory(Device_Key key, uint16_t address)
{
    if (!Tester_I2C_Bus_Present)
        return {};
    if (key == Device_Key::Route_Status)
        return Read_I2C_Register(Bus_Address::Route_Expander, Route_Register::Status);
    if (key == Device_Key::Route_Output)
        return Read_I2C_Register(Bus_Address::Route_Expander, Route_Register::Output);

    const auto* memory = std::ranges::find(Keyed_Memories, key, &Keyed_Memory::read_key);
    uint8_t value = 0;
    // The order matters: the row must exist before it is used, and its channel must be selected
    // before the read.
    if (memory == std::end(Keyed_Memories) || !memory->Reach() ||
        Read_I2C_EEPROM_Block(memory->address, address, {&value, 1}) != Error::None)
        return {};
    return value;
}

bool Write_I2C_Accessory(Device_Key key, uint16_t address, uint8_t value)
{
    if (!Tester_I2C_Bus_Present)
        return false;
    // The low byte of the address is what gets written, and value is ignored: address 0x0105 puts
    // 0x05 on the switches.
    if (key == Device_Key::Route_Output)
        return Write_I2C_Register(Bus_Address::Route_Expander, Route_Register::Output, Byte_Of(address, 0));

    // A key that can only be read, such as 17 or Route_Status, matches no write_key and ends as
    // false without a transfer.
    const auto* memory = std::ranges::find(Keyed_Memories, key, &Keyed_Memory::write_key);
    return memory != std::end(Keyed_Memories) && memory->Reach() &&
           Write_I2C_EEPROM_Block(memory->address, address, {&value, 1}) == Error::None;
}

} // namespace qmb
