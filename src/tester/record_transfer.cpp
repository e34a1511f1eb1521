#include "tester/record_transfer.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/bytes.h"
#include "platform/host.h"
#include "tester/models.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

enum Request : uint8_t { Read_Records = 0x11, Start_Bulk_Records = 0x1B, Read_Run_Status = 0x29 };

constexpr uint8_t Record_Pipe = 0x86;
constexpr auto Bulk_Timeout = 2000ms;
constexpr size_t Block_Bytes = 4000;
/// Whole records of either size that fit the control endpoint's buffer.
constexpr size_t Piece_Bytes = 60;
constexpr uint16_t Direct_Conversion_Address = 0xFFF2;

/// 0 when the records must come by control transfers. A packet is never filled to its last byte.
size_t Records_Per_Packet(size_t record_size)
{
    return Bulk_Packet_Size == 0 ? 0 : (Bulk_Packet_Size - 1) / record_size;
}

/// Appends `length` bytes to `data`, which is not filled first: a read-back can be half a megabyte.
bool Read_By_Bulk(uint16_t start, size_t record_size, size_t length, std::vector<uint8_t>& data)
{
    const size_t records = Records_Per_Packet(record_size);
    if (!Tester_Vendor_Write({Start_Bulk_Records, start, static_cast<uint16_t>(records)}))
        return false;
    const auto device = Open_Tester_Device();
    if (!device)
        return false;

    std::vector<uint8_t> packet(Bulk_Packet_Size);
    data.reserve(data.size() + length);
    while (length != 0) {
        const size_t due = std::min(length, records * record_size);
        if (device->Read_Pipe(Record_Pipe, packet, Bulk_Timeout).value_or(0) < due)
            return false;
        data.insert(data.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(due));
        length -= due;
    }
    return true;
}

bool Read_Blocks(Bytes data)
{
    for (uint16_t block = 0; !data.empty(); ++block) {
        const size_t length = std::min(data.size(), Block_Bytes);
        if (!Tester_Vendor_Read({.request = Read_Records, .index = block}, data.first(length)))
            return false;
        data = data.subspan(length);
    }
    return true;
}

bool Read_Pieces(uint16_t address, size_t record_size, Bytes data)
{
    // The controller of a revision-0 small tester needs time to fetch each piece.
    const bool needs_pause = Has_Reversed_Buses() && Tester_Version_Byte == 0;
    while (!data.empty()) {
        const size_t length = std::min(data.size(), Piece_Bytes);
        if (needs_pause)
            platform::Sleep(5ms);
        if (!Tester_Vendor_Read({.request = Read_Records, .value = address}, data.first(length)))
            return false;
        address -= length / record_size;
        data = data.subspan(length);
    }
    return true;
}

/// Reads from `address` downward.
bool Append_Records(Raw_Records& records, uint16_t address, size_t record_size, size_t length)
{
    if (Records_Per_Packet(record_size) != 0)
        return Read_By_Bulk(address - 1, record_size, length, records.bytes);
    records.bytes.resize(records.bytes.size() + length);
    return Read_Pieces(address, record_size, Bytes(records.bytes).last(length));
}

std::optional<Raw_Records> Read_Status()
{
    const std::optional<uint8_t> status = Tester_Vendor_Read_Byte({Read_Run_Status});
    return status ? std::optional(Raw_Records{.status = *status}) : std::nullopt;
}

} // namespace

std::optional<Raw_Records> Read_Task_Data_Block(size_t record_count, size_t record_size)
{
    const size_t length = 1 + record_count * record_size;
    std::vector<uint8_t> block;
    if (Records_Per_Packet(record_size) != 0) {
        if (!Read_By_Bulk(0, record_size, length, block))
            return std::nullopt;
    } else {
        block.resize(length);
        if (!Read_Blocks(block))
            return std::nullopt;
    }
    return Raw_Records{.status = block.front(), .bytes = {block.begin() + 1, block.end()}};
}

std::optional<Raw_Records> Read_Task_Data_Control(const Stream_Layout& layout, size_t record_size, uint16_t lag)
{
    std::optional<Raw_Records> records = Read_Status();
    if (!records)
        return std::nullopt;

    uint16_t address = layout.entry_count;
    for (const Stream_Layout::Segment& segment : layout.segments) {
        address -= segment.lead_entries;
        if (segment.measured && !Append_Records(*records, address - lag, record_size, segment.count * record_size))
            return std::nullopt;
        address -= segment.count;
    }
    return records;
}

std::optional<Raw_Records> Read_Direct_Conversion(size_t record_size)
{
    std::optional<Raw_Records> records = Read_Status();
    if (records && !Append_Records(*records, Direct_Conversion_Address, record_size, Piece_Bytes))
        return std::nullopt;
    return records;
}

} // namespace qmb
