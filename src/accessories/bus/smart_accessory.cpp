/*
 * Builds the frames for accessories with their own controller, sends them and collects the
 * replies. Reads and memory writes are cut into pieces of at most 32 bytes, each with its own
 * offset and its own wait, because the controller needs time between a command and the next
 * transfer. The functions at the end check for an accessory bus first and then call the packet and
 * block functions, which do not check.
 */
#include "accessories/bus/smart_accessory.h"

#include <algorithm>

#include "platform/host.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr size_t Max_Piece = 32;

/// Where the parts of a frame stand in the bytes after the address byte.
namespace Frame_Offset {
constexpr size_t Length = 0;
constexpr size_t Command = 1;
constexpr size_t Arguments = 2;
} // namespace Frame_Offset
constexpr size_t Reply_Header_Size = 4;

constexpr auto Command_Time = 20ms;
constexpr auto Memory_Write_Time = 150ms;

/// What stands before a piece of memory, or asks for one.
std::vector<uint8_t> Piece_Arguments(size_t length, size_t offset)
{
    // The offset goes high byte first: 32 bytes from 0x0124 become 0x20, 0x01, 0x24.
    return {static_cast<uint8_t>(length), Byte_Of(offset, 1), Byte_Of(offset, 0)};
}

// frame_length is both the length byte sent and the measure for the bytes that follow the address.
// An Identity_Query states 4, so of the five bytes built for it three go out: 4, 0xCF and 32. A
// memory query states 6 and sends all five.
bool Send(const I2C_Accessory_Frame& frame, size_t frame_length)
{
    std::vector<uint8_t> bytes(Frame_Offset::Arguments + frame.arguments.size());
    bytes[Frame_Offset::Length] = static_cast<uint8_t>(frame_length);
    bytes[Frame_Offset::Command] = frame.command;
    std::ranges::copy(frame.arguments, bytes.begin() + Frame_Offset::Arguments);
    // The max keeps a frame_length of 0 from wrapping around to a huge size; such a frame is sent
    // empty.
    bytes.resize(std::max<size_t>(frame_length, 1) - 1); // The address byte is the bus's business.
    return Write_I2C_Bytes(frame.address, bytes);
}

/// The length that a command's frame states: the address byte, the length and the command, then the arguments.
size_t Length_Of(const I2C_Accessory_Frame& frame)
{
    constexpr size_t address_length_and_command = 3;
    return address_length_and_command + frame.arguments.size();
}

Error::Code Send_And_Wait(const I2C_Accessory_Frame& frame, std::chrono::milliseconds duration)
{
    // A failed transfer returns at once, without the wait.
    if (!Send(frame, Length_Of(frame)))
        return Error::I2C_Write;
    platform::Sleep(duration);
    return Error::None;
}

} // namespace

I2C_Accessory_Reply Read_I2C_Accessory_Packet(const I2C_Accessory_Query& query)
{
    I2C_Accessory_Reply reply;
    // 146 bytes are read as four pieces of 32 and one of 18. A data_length of 0 makes no transfer
    // and gives an empty reply without an error.
    for (size_t done = 0; done < query.data_length; done += Max_Piece) {
        const size_t length = std::min(query.data_length - done, Max_Piece);
        // An error in a later piece also discards the pieces already read, so a caller never gets
        // part of the data.
        if (!Send({query.address, query.command, Piece_Arguments(length, query.offset + done)}, query.frame_length))
            return {.error = Error::I2C_Write};
        platform::Sleep(Command_Time);

        std::vector<uint8_t> piece(Reply_Header_Size + length);
        if (!Read_I2C_Bytes(query.address, piece))
            return {.error = Error::I2C_Read};
        // Each piece keeps its header here, so 146 data bytes make 166 raw ones. Past the first 32
        // data bytes, offsets into raw and data drift apart by four more with each piece.
        reply.raw.insert(reply.raw.end(), piece.begin(), piece.end());
        reply.data.insert(reply.data.end(), piece.begin() + Reply_Header_Size, piece.end());
    }
    return reply;
}

bool Send_I2C_Accessory_Command(const I2C_Accessory_Frame& frame)
{
    return Send(frame, Length_Of(frame));
}

Error::Code Write_I2C_Accessory_Packet(const I2C_Accessory_Frame& frame)
{
    return Send_And_Wait(frame, Command_Time);
}

Error::Code Write_I2C_Accessory_Block(I2C_Address address, uint16_t offset, Const_Bytes data)
{
    // Pieces stored before a failure stay in the memory, so an error can leave the block partly
    // written. A block of 146 bytes takes five waits, 750 ms in all.
    for (size_t done = 0; done < data.size(); done += Max_Piece) {
        const Const_Bytes piece = data.subspan(done, std::min(data.size() - done, Max_Piece));
        I2C_Accessory_Frame frame{address, Accessory_Command::Write_Memory,
                                  Piece_Arguments(piece.size(), offset + done)};
        std::ranges::copy(piece, std::back_inserter(frame.arguments));
        if (const Error::Code error = Send_And_Wait(frame, Memory_Write_Time))
            return error;
    }
    return Error::None;
}

I2C_Accessory_Reply Read_I2C_Accessory(const I2C_Accessory_Query& query)
{
    return Tester_I2C_Bus_Present ? Read_I2C_Accessory_Packet(query) : I2C_Accessory_Reply{.error = Error::No_I2C_Bus};
}

Error::Code Write_I2C_Accessory(const I2C_Accessory_Frame& frame)
{
    return Tester_I2C_Bus_Present ? Write_I2C_Accessory_Packet(frame) : Error::No_I2C_Bus;
}

Error::Code Write_I2C_Accessory(I2C_Address address, uint16_t offset, Const_Bytes data)
{
    return Tester_I2C_Bus_Present ? Write_I2C_Accessory_Block(address, offset, data) : Error::No_I2C_Bus;
}

} // namespace qmb
