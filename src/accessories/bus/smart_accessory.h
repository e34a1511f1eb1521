// The frames in which accessories with a controller of their own take commands and give replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "tester/i2c.h"

namespace qmb {

/// The commands that all of them share.
namespace Accessory_Command {
inline constexpr uint8_t Read_Memory = 0xC8;
inline constexpr uint8_t Write_Memory = 0xC9;
inline constexpr uint8_t Identify = 0xCF;
} // namespace Accessory_Command

inline constexpr uint16_t Accessory_Magic = 0x3917;

/// A command. It travels as [length][command][arguments], the length counting the address byte too.
struct I2C_Accessory_Frame {
    I2C_Address address;
    uint8_t command;
    std::vector<uint8_t> arguments;
};

/// A question. Each piece of at most 32 data bytes is asked for with [frame_length][command][piece][offset high]
/// [offset low], cut or filled up with zeros to frame_length - 1 bytes.
struct I2C_Accessory_Query {
    I2C_Address address;
    uint8_t command;
    size_t data_length;
    uint16_t offset = 0;
    uint8_t frame_length = 6;
};

constexpr I2C_Accessory_Query Identity_Query(I2C_Address address)
{
    return {.address = address, .command = Accessory_Command::Identify, .data_length = 32, .frame_length = 4};
}

constexpr I2C_Accessory_Query Memory_Query(I2C_Address address, size_t length, uint16_t offset = 0)
{
    return {.address = address, .command = Accessory_Command::Read_Memory, .data_length = length, .offset = offset};
}

/// Both byte strings are empty after an error.
struct I2C_Accessory_Reply {
    Error::Code error = Error::None;
    std::vector<uint8_t> raw;  ///< The pieces as they arrived, each behind its four header bytes.
    std::vector<uint8_t> data; ///< The same without the headers.
};

/// How the raw reply to an Identity_Query begins.
struct I2C_Identity_Header {
    uint16_t magic;
    uint16_t model;

    static I2C_Identity_Header Of(Const_Bytes raw)
    {
        return {.magic = Load_LE<uint16_t>(raw, 2), .model = Load_LE<uint16_t>(raw, 4)};
    }

    [[nodiscard]] bool Is(uint16_t wanted_model) const { return magic == Accessory_Magic && model == wanted_model; }
};

/// Only the frame, for a caller that waits or reads the reply itself. False when the transfer failed.
bool Send_I2C_Accessory_Command(const I2C_Accessory_Frame& frame);

// Each includes the waits that the controller needs, and fails with Error::I2C_Write or Error::I2C_Read.
I2C_Accessory_Reply Read_I2C_Accessory_Packet(const I2C_Accessory_Query& query);
Error::Code Write_I2C_Accessory_Packet(const I2C_Accessory_Frame& frame);
/// Writes into the accessory's memory.
Error::Code Write_I2C_Accessory_Block(I2C_Address address, uint16_t offset, Const_Bytes data);

// The same, but Error::No_I2C_Bus without a transfer on a tester that has no accessory bus.
I2C_Accessory_Reply Read_I2C_Accessory(const I2C_Accessory_Query& query);
Error::Code Write_I2C_Accessory(const I2C_Accessory_Frame& frame);
Error::Code Write_I2C_Accessory(I2C_Address address, uint16_t offset, Const_Bytes data);

} // namespace qmb
