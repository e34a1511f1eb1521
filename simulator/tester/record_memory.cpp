#include "simulator/tester/record_memory.h"

#include "simulator/core/world.h"
#include "simulator/tester/task_stream.h"

namespace sim {
namespace {

constexpr uint8_t Data_Pipe = 0x86;
constexpr uint16_t Direct_Address = 0xFFF2;
constexpr size_t Block_Size = 4000;
/// What the memory holds where nothing was converted: no input reads like this by chance.
constexpr Conversion Stale{0x555, 0x555, 0x555, 0x555, 0x555};

bool Is_Addressed(const Hardware& hardware)
{
    return hardware.Is_Full_Size() || hardware.Is_Mirrored();
}

std::vector<int> Channels_Of(const Hardware& hardware, const Conversion& c)
{
    if (Is_Addressed(hardware))
        return {c.sense, c.drive, c.hv_monitor, c.sensor_1, c.sensor_2};
    if (hardware.family == Family::F70 || hardware.family == Family::F80 || hardware.family == Family::F90)
        return {c.sense, c.drive, c.hv_monitor, c.sensor_1};
    return {c.sense, c.drive, c.sensor_1};
}

} // namespace

Record_Memory::Record_Memory(Tester& tester, const Hardware& hardware)
    : hardware_(hardware), record_size_(Channels_Of(hardware, {}).size() * (hardware.Is_Full_Size() ? 3 : 2))
{
    tester.on_in[0x29] = [this](Setup_Packet, size_t) { return Bytes{status}; };
    tester.on_in[0x11] = [this](Setup_Packet setup, size_t length) {
        return Is_Addressed(hardware_) ? Read_Addressed(setup.value, length)
                                       : Read_Image(setup.index * Block_Size, length);
    };
    tester.on_out[0x1B] = [this](Setup_Packet setup, const Bytes&) {
        bulk_address_ = setup.value + 1;
        bulk_records_per_packet_ = setup.index;
        bulk_records_sent_ = 0;
        return true;
    };
    tester.on_bulk_in = [this](uint8_t pipe, size_t length) {
        return pipe == Data_Pipe ? Read_Packet(length) : std::nullopt;
    };
}

void Record_Memory::Clear(int first_address)
{
    first_address_ = first_address;
    records_.clear();
    direct_.reset();
    status = 0;
}

void Record_Memory::Skip(size_t entries)
{
    if (Is_Addressed(hardware_))
        records_.insert(records_.end(), entries, Stale);
}

void Record_Memory::Append_Record(Bytes& bytes, const Conversion& conversion) const
{
    for (const int counts : Channels_Of(hardware_, conversion)) {
        uint32_t code = static_cast<uint32_t>(counts) & ((1U << hardware_.adc_bits) - 1);
        if (hardware_.Is_Full_Size())
            code = (code ^ 0x20000) | 0xFC0000; // Offset binary, and the unused lines float high.
        else if (hardware_.family == Family::F90)
            code |= 0xC000;
        else if (hardware_.Is_Mirrored())
            code = Mirror_Bytes(code);
        bytes.push_back(code & 0xFF);
        bytes.push_back(code >> 8 & 0xFF);
        if (hardware_.Is_Full_Size())
            bytes.push_back(code >> 16);
    }
}

Reply Record_Memory::Read_Addressed(uint16_t address, size_t length) const
{
    if (The_World().Seconds() < locked_until)
        return {};
    const bool direct = direct_ && address == Direct_Address;
    Bytes bytes;
    for (size_t k = static_cast<uint16_t>(first_address_ - address); bytes.size() < length; ++k)
        Append_Record(bytes, direct ? *direct_ : k < records_.size() ? records_[k] : Stale);
    return bytes;
}

Reply Record_Memory::Read_Image(size_t offset, size_t length) const
{
    if (The_World().Seconds() < locked_until)
        return {};
    Bytes bytes;
    size_t record = 0;
    size_t skipped = 0;
    if (offset == 0) {
        bytes.push_back(status);
    } else {
        record = (offset - 1) / record_size_;
        skipped = (offset - 1) % record_size_;
    }
    for (; bytes.size() < skipped + length; ++record)
        Append_Record(bytes, record < records_.size() ? records_[record] : Stale);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(skipped));
    bytes.resize(length);
    return bytes;
}

Reply Record_Memory::Read_Packet(size_t length)
{
    const size_t payload = bulk_records_per_packet_ * record_size_;
    if (payload == 0 || payload > length)
        return {};
    Reply packet = Is_Addressed(hardware_)
                       ? Read_Addressed(static_cast<uint16_t>(bulk_address_ - bulk_records_sent_), payload)
                       : Read_Image(bulk_records_sent_ * record_size_, payload);
    if (packet) {
        packet->resize(length, 0xEE);
        bulk_records_sent_ += bulk_records_per_packet_;
    }
    return packet;
}

} // namespace sim
