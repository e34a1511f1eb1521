// How the LCR meter, the signal generator and the matrix board say who they are and how they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "accessories/bus/smart_accessory.h"
#include "common/bytes.h"

namespace qmb {

/// Positions in the raw reply to an Identity_Query.
namespace Status_Reply {
inline constexpr size_t Revision = 6;
inline constexpr size_t Serial = 8;
inline constexpr size_t Status = 10;
inline constexpr size_t Status_Bytes = 11;
inline constexpr size_t Flags = 13;
inline constexpr size_t In_Out_Relays = 14;
inline constexpr size_t Counter_Status = 15;
inline constexpr size_t Counter_Cycles = 16;
inline constexpr size_t Counter_Clocks = 17;
inline constexpr size_t Counter_Gates = 19;
} // namespace Status_Reply

/// Each one's memory begins with its identity, which the host never writes. Its two texts follow.
namespace Instrument_Memory {
inline constexpr uint8_t Writable = 8;
inline constexpr size_t Name = 8;
inline constexpr size_t Revision_Text = 24;
} // namespace Instrument_Memory

template <typename Record>
void Mark_Not_Attached(Record& record, I2C_Address address)
{
    record.Magic = 0;
    record.Model = 0;
    record.Revision = 0;
    record.Serial = 0;
    record.Bus_Address = address;
    Copy_Text(record.Name, "Not Attached");
    Copy_Text(record.Revision_Text, "0000");
}

/// Takes magic, model and revision from a status reply or from the memory, which begin alike.
/// False, with the record untouched, when they are another instrument's.
template <typename Record>
bool Take_Identity(Record& record, Const_Bytes bytes, uint16_t model)
{
    if (!I2C_Identity_Header::Of(bytes).Is(model))
        return false;
    record.Magic = Accessory_Magic;
    record.Model = model;
    record.Revision = Load_LE<uint16_t>(bytes, Status_Reply::Revision);
    return true;
}

/// The same for a status reply, with the serial number and the status bytes that it adds.
template <typename Record>
bool Take_Status(Record& record, Const_Bytes reply, uint16_t model)
{
    if (!Take_Identity(record, reply, model))
        return false;
    record.Serial = Load_LE<uint16_t>(reply, Status_Reply::Serial);
    std::ranges::copy(reply.subspan(Status_Reply::Status_Bytes, sizeof record.Status_Bytes), record.Status_Bytes);
    return true;
}

} // namespace qmb
