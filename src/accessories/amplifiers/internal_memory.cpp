/*
 * Translates amplifier descriptions to and from the bytes that the amplifiers store. The ID
 * decides the layout: one block at offset 64 of a controller's memory, one block from its start
 * with up to three ranges, or a row of 40-byte records in the EEPROM beside an expander. Reading
 * by ID runs inside Access_Internal_Amplifier, and a failed transfer gives an empty result, not a
 * partly filled one. Where values are missing from the memory, or only the number of ranges is
 * needed, the factory defaults supply them.
 */
#include "accessories/amplifiers/internal_memory.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/amplifier_ids.h"
#include "accessories/amplifiers/id_memory.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

// ---- Layouts. They are copied to and from the wire as they lie in memory.

static_assert(std::endian::native == std::endian::little);

/// The form of a range without its two offsets.
struct Short_Range {
    // The order of the fields is the stored format, so moving one changes what existing memories
    // mean.
    uint32_t id;
    int32_t voltage_limit, current_limit, slew_rate, gain, monitor_ratio;
    int32_t rise_time, fall_time, large_signal_bandwidth, small_signal_bandwidth;

    static Short_Range Of(uint32_t id, const Amplifier_Range& r)
    {
        return {id,
                r.Voltage_Limit,
                r.Current_Limit,
                r.Slew_Rate,
                r.Gain,
                r.Monitor_Ratio,
                r.Rise_Time,
                r.Fall_Time,
                r.Large_Signal_Bandwidth,
                r.Small_Signal_Bandwidth};
    }

    [[nodiscard]] Amplifier_Range Range() const
    {
        // The two zeros are the offset and the monitor offset, which this form cannot hold;
        // writing a range in it and reading it back loses them.
        return {
            voltage_limit,          current_limit,         slew_rate, gain, 0, monitor_ratio, 0, rise_time, fall_time,
            large_signal_bandwidth, small_signal_bandwidth};
    }
};

// Has no ID because the block's head carries it. The slew rate comes seventh here but third in
// Amplifier_Range, and both conversions go by position.
struct Long_Range {
    int32_t voltage_limit, current_limit, gain, offset, monitor_ratio, monitor_offset, slew_rate;
    int32_t rise_time, fall_time, large_signal_bandwidth, small_signal_bandwidth;

    static Long_Range Of(const Amplifier_Range& r)
    {
        return {r.Voltage_Limit,         r.Current_Limit, r.Gain,      r.Offset,    r.Monitor_Ratio,
                r.Monitor_Offset,        r.Slew_Rate,     r.Rise_Time, r.Fall_Time, r.Large_Signal_Bandwidth,
                r.Small_Signal_Bandwidth};
    }

    [[nodiscard]] Amplifier_Range Range() const
    {
        return {voltage_limit,         current_limit,  slew_rate, gain,      offset,
                monitor_ratio,         monitor_offset, rise_time, fall_time, large_signal_bandwidth,
                small_signal_bandwidth};
    }
};

struct Labels {
    char name[16];
    char part_number[16];

    static Labels Of(const Internal_Amp_Description& amplifier)
    {
        // Starts zeroed, so bytes that the texts do not reach are stored as zeros.
        Labels labels{};
        Copy_Text(labels.name, amplifier.name);
        Copy_Text(labels.part_number, amplifier.part_number);
        return labels;
    }

    [[nodiscard]] Internal_Amp_Description Describe(uint32_t id) const
    {
        // The ranges stay empty here; the caller adds them.
        return {.id = id, .name = std::string(Text_In(name)), .part_number = std::string(Text_In(part_number))};
    }
};

/// How every controller's memory begins.
struct Controller_Head {
    uint8_t reserved[2];
    uint8_t magic[2]; ///< High byte first.
    uint32_t id;
};

struct Single_Range_Block {
    Short_Range range;
    Labels labels;
};

struct Multi_Range_Block {
    Controller_Head head;
    Labels labels;
    Long_Range ranges[Max_Stored_Ranges];
};

// Padding or a new field would shift everything on the wire. The sums are 10 x 4 = 40, 40 + 32 =
// 72 and 8 + 32 + 3 x 44 = 172.
static_assert(sizeof(Short_Range) == 40 && sizeof(Single_Range_Block) == 72 && sizeof(Multi_Range_Block) == 172);

// This is 4, just past the reserved and magic bytes, so writes that start here leave the magic as
// it is.
constexpr uint16_t ID_Offset = offsetof(Controller_Head, id);
constexpr uint16_t Single_Range_Offset = 64;

// The multi-range amplifiers that do not use all three records
constexpr ID_Range Two_Range_Group[] = {{0xA100100A}, {0xA2001006, 0xA200100A}};
constexpr ID_Range One_Range_Group[] = {
    {0xA0000307, 0xA0000309}, {0xA1000307, 0xA1000309}, {0xA0001007, 0xA0001009}, {0xA1001007, 0xA1001009}};

// ---- The controller

template <typename Block>
std::optional<Block> Read_Controller_Memory(uint16_t offset)
{
    const auto reply = Read_I2C_Accessory(Memory_Query(Bus_Address::Internal_Amp_Controller, sizeof(Block), offset));
    if (reply.error != Error::None)
        return {};
    Block block{};
    // Copies raw bytes into the block, so a Block must be trivially copyable and laid out exactly
    // as stored.
    std::memcpy(&block, reply.data.data(), sizeof block);
    return block;
}

template <typename Block>
auto Bytes_Of(const Block& block)
{
    return std::bit_cast<std::array<uint8_t, sizeof block>>(block);
}

bool Write_Controller_Memory(uint16_t offset, Const_Bytes data)
{
    // The error is also left in Last_Driver_Error, where Write_Multi_Range picks it up.
    return Record_Error(Write_I2C_Accessory(Bus_Address::Internal_Amp_Controller, offset, data)) == Error::None;
}

bool Set_Write_Protection(uint16_t value)
{
    return Write_Controller_Memory(Amp_Write_Protection_Offset, Bytes_Of(value));
}

/// A block that was never written, or only in part, reads as blank words.
bool Holds_A_Range(const Short_Range& stored)
{
    // The limit must be positive, which refuses both 0 and the -1 that a word of all ones gives.
    // Gains may be negative, so only zero is refused.
    return Is_PIC_Amplifier(stored.id) && stored.voltage_limit > 0 && stored.gain != 0;
}

std::optional<Internal_Amp_Description> Read_Single_Range(uint32_t id)
{
    const auto block = Read_Controller_Memory<Single_Range_Block>(Single_Range_Offset);
    if (!block)
        return {};
    // Without a stored range the amplifier keeps its factory one, and the ID that its controller gave.
    if (!Holds_A_Range(block->range))
        return Load_Default_Amp_Ranges(id);
    // From here on the ID stored with the range counts, not the one that was passed in.
    Internal_Amp_Description amplifier = block->labels.Describe(block->range.id);
    amplifier.ranges = {block->range.Range()};
    return amplifier;
}

std::optional<Internal_Amp_Description> Read_Multi_Range(uint32_t id)
{
    const auto block = Read_Controller_Memory<Multi_Range_Block>(0);
    if (!block || !Is_PIC_Amplifier(block->head.id))
        return {};
    Internal_Amp_Description amplifier = block->labels.Describe(block->head.id);
    // The count follows from the ID passed in, not from the block: 0xA1001008 has one range,
    // 0xA2001008 two, and an ID in neither group three. Records beyond the count are ignored.
    const size_t count = Is_In(One_Range_Group, id) ? 1 : Is_In(Two_Range_Group, id) ? 2 : 3;
    for (const Long_Range& range : std::span(block->ranges).first(count))
        amplifier.ranges.push_back(range.Range());
    return amplifier;
}

bool Write_Single_Range(const Internal_Amp_Description& amplifier)
{
    // Only the last range, the highest, fits this layout. The list must not be empty, which
    // Write_Internal_HVA_EEPROM checks.
    const Single_Range_Block block{Short_Range::Of(amplifier.id, amplifier.ranges.back()), Labels::Of(amplifier)};
    // The ID goes to two places: the head, where Read_Controller_ID looks, and the first word of
    // the block, which Holds_A_Range tests. The chain stops at the first write that fails.
    return Write_Controller_Memory(ID_Offset, Bytes_Of(amplifier.id)) &&
           Write_Controller_Memory(Single_Range_Offset, Bytes_Of(block)) && Set_Write_Protection(Amp_Memory_Closed);
}

bool Write_Multi_Range(const Internal_Amp_Description& amplifier)
{
    Multi_Range_Block block{.head = {.id = amplifier.id}, .labels = Labels::Of(amplifier)};
    // Nothing here limits the number copied, so the description must not have more than
    // Max_Stored_Ranges ranges; Amplifier_In_Table keeps to that. Unused records stay zero.
    std::ranges::transform(amplifier.ranges, block.ranges, Long_Range::Of);
    const auto bytes = Bytes_Of(block);
    // An opening whose answer was lost may have opened it too. Open, the memory would take any later write, so it is
    // closed again whatever came before, and the first failure is the one reported.
    const bool opened = Set_Write_Protection(Amp_Memory_Open);
    // Sends 168 of the 172 bytes, from the ID onwards.
    const bool written = opened && Write_Controller_Memory(ID_Offset, Const_Bytes(bytes).subspan(ID_Offset));
    // Must be read before the closing write, which can record an error of its own.
    const Error::Code failure = static_cast<Error::Code>(Last_Driver_Error);
    const bool closed = Set_Write_Protection(Amp_Memory_Closed);
    if (!written)
        Record_Error(failure);
    return written && closed;
}

// ---- The EEPROM. Record 0 repeats the highest range; then come the ranges from the highest down, then the own drive.

constexpr uint16_t First_Record = 256;

Memory_Place Record_Place(size_t record)
{
    // Record 0 lies at 256, record 1 at 296 and record 2 at 336.
    return {1, Device_Key::Internal_Amp_Memory, First_Record + record * sizeof(Short_Range)};
}

std::optional<Internal_Amp_Description> Read_Expander_Ranges(uint32_t id)
{
    // The defaults supply the names and the number of ranges; the figures are then replaced from
    // the EEPROM.
    std::optional<Internal_Amp_Description> amplifier = Load_Default_Amp_Ranges(id);
    if (!amplifier)
        return {};
    size_t record = amplifier->ranges.size();
    for (Amplifier_Range& range : amplifier->ranges) {
        Short_Range stored{};
        // The list runs from the lowest range up and the records from the highest down, so the
        // index counts backwards. With two ranges, the first takes record 2 and the second record
        // 1. Record 0 is not read here.
        if (!Read_ID_Memory_Record(Record_Place(record--), stored))
            return {};
        range = stored.Range();
    }
    return amplifier;
}

Amplifier_Range Own_Drive_Record(uint32_t id, Amplifier_Range range)
{
    range.Voltage_Limit = 10001;
    range.Gain = 1000;
    // Whatever is not set here stays as in the highest range: the 200 V amplifier keeps its
    // current limit, the other its slew rate.
    if (id == Amp_ID::Expander_200V)
        range.Slew_Rate = 64000000;
    else
        range.Current_Limit = 20000;
    return range;
}

} // namespace

uint32_t Read_Controller_ID()
{
    const auto head = Read_Controller_Memory<Controller_Head>(0);
    // The magic is stored high byte first, but the ID is little-endian and is used as it lies.
    const bool valid = head && Load_BE<uint16_t>(head->magic) == Accessory_Magic && Is_PIC_Amplifier(head->id);
    return valid ? head->id : Amp_ID::Invalid;
}

std::optional<uint32_t> Read_Expander_Amplifier_ID()
{
    uint8_t id = 0;
    // One byte is enough: it is the low byte of the ID that begins record 0.
    if (Read_I2C_EEPROM_Block(Bus_Address::Internal_Amp_Memory, First_Record, {&id, 1}) != Error::None)
        return {};
    return Is_Expander_Amplifier(id) ? id : Amp_ID::Invalid;
}

std::optional<Internal_Amp_Description> Read_Internal_HVA_EEPROM(uint32_t id)
{
    if (Is_Expander_Amplifier(id))
        return Access_Internal_Amplifier([id] { return Read_Expander_Ranges(id); });
    if (Is_In(Single_Range_PIC_Group, id))
        return Access_Internal_Amplifier([id] { return Read_Single_Range(id); });
    if (Is_In(Multi_Range_PIC_Group, id))
        return Access_Internal_Amplifier([id] { return Read_Multi_Range(id); });
    return {};
}

bool Write_Internal_HVA_EEPROM(const Internal_Amp_Description& amplifier)
{
    if (amplifier.ranges.empty())
        return false;
    if (Is_In(Single_Range_PIC_Group, amplifier.id))
        return Write_Single_Range(amplifier);
    // Expander amplifiers end here with false; their EEPROM is filled by
    // Write_Expander_Amplifier_Defaults.
    return Is_In(Multi_Range_PIC_Group, amplifier.id) && Write_Multi_Range(amplifier);
}

bool Write_Expander_Amplifier_Defaults(uint32_t id)
{
    const std::optional<Internal_Amp_Description> amplifier = Load_Default_Amp_Ranges(id);
    if (!amplifier)
        return false;
    std::vector<Amplifier_Range> records{amplifier->ranges.back()};
    // For two ranges the records become highest, highest, lowest and own drive, stored at 256,
    // 296, 336 and 376.
    std::ranges::reverse_copy(amplifier->ranges, std::back_inserter(records));
    records.push_back(Own_Drive_Record(id, records.front()));

    for (size_t k = 0; k < records.size(); ++k) {
        const bool written = Access_Internal_Amplifier([&] {
            Write_Amp_Interface_Control(1);
            return Write_ID_Memory_Record(Record_Place(k), Short_Range::Of(id, records[k]));
        });
        // Records written before the failure stay in the EEPROM.
        if (!written)
            return false;
    }
    return true;
}

} // namespace qmb
