#include "accessories/usb_instruments/accessory_link.h"

#include <algorithm>
#include <array>

namespace qmb {
namespace {

constexpr uint8_t Most_Pipes = 8;
/// As often as the tester's vendor requests are tried. A discharge beside the cable seldom spoils one transfer: it
/// spoils a few in a row, and a command that switches something off, or the look-up without which an instrument
/// would pass for absent and be left as it is, must outlast them. Only a write that failed whole is repeated: one that
/// went out in part may have been carried out. A command whose reply was lost is made again, which the commands that
/// have a reply allow: each gives the same when it is repeated.
constexpr int Tries = 4;
/// The replies to earlier commands, come late, that a read passes over before it counts as failed.
constexpr int Most_Late_Replies = Tries;

constexpr size_t Device_Descriptor_Size = 18;
constexpr size_t Product_ID_Offset = 10;
constexpr size_t Device_Version_Offset = 12;

} // namespace

Accessory_Link::Accessory_Link(const Accessory_Kind& kind, std::chrono::milliseconds timeout)
    : kind_(kind), timeout_(timeout)
{
    const std::vector<std::string> paths = platform::List_Usb_Interfaces(kind.interface_guid, 1);
    if (!paths.empty())
        Open(paths.front());
}

Accessory_Link::Accessory_Link(const Accessory_Kind& kind, const std::string& path) : kind_(kind)
{
    Open(path);
}

void Accessory_Link::Open(const std::string& path)
{
    device_ = platform::Open_Usb_Device(path);
    open_error_ = device_ ? Error::None : kind_.open_failed;
    for (uint8_t index = 0; device_ && index < Most_Pipes; ++index) {
        const std::optional<platform::Usb_Pipe> pipe = device_->Query_Pipe(index);
        if (!pipe)
            break;
        (pipe->Is_In() ? in_ : out_) = pipe;
    }
}

Error::Code Accessory_Link::Send(Accessory_Packet command, Repeatable repeatable)
{
    unanswered_ = 0;
    return Write(std::move(command), repeatable);
}

Error::Code Accessory_Link::Write(Accessory_Packet command, Repeatable repeatable)
{
    if (open_error_ != Error::None)
        return open_error_;
    // A command cut short would be carried out with other arguments.
    if (!out_ || command.size() > out_->max_packet_size)
        return kind_.write_failed;
    command.resize(out_->max_packet_size);
    for (int tries = repeatable == Repeatable::Yes ? Tries : 1; tries > 0; --tries) {
        // A write whose handshake was lost may have been taken all the same, and so bring a reply.
        ++unanswered_;
        const platform::Usb_Device::Transferred sent = device_->Write_Pipe(out_->id, command, timeout_);
        if (sent)
            return *sent == command.size() ? Error::None : kind_.write_failed;
    }
    return kind_.write_failed;
}

Accessory_Packet Accessory_Link::Read_Packet(std::chrono::milliseconds delay)
{
    if (!in_)
        return {};
    if (delay > 0ms)
        platform::Sleep(delay);
    Accessory_Packet packet(in_->max_packet_size);
    packet.resize(device_->Read_Pipe(in_->id, packet, timeout_).value_or(0));
    return packet;
}

Accessory_Packet Accessory_Link::Receive(uint8_t code, std::chrono::milliseconds delay)
{
    for (int late = 0; late <= Most_Late_Replies; ++late) {
        Accessory_Packet packet = Read_Packet(late == 0 ? delay : 0ms);
        if (packet.empty())
            return packet;
        if (packet.front() != code)
            continue;
        // Each write of the command made again may bring its own reply, late or behind this one. Each is taken now,
        // so that none passes for the reply to the next command, which may be this one with other arguments.
        Drain(unanswered_ - 1);
        unanswered_ = 0;
        return packet;
    }
    return {};
}

void Accessory_Link::Drain(int most)
{
    for (int count = 0; count < most; ++count)
        if (Read_Packet(0ms).empty())
            return;
}

Error::Code Accessory_Link::Exchange(const Accessory_Packet& command, Bytes reply, std::chrono::milliseconds delay)
{
    for (int tries = 1; tries <= Tries; ++tries) {
        // A repetition that does not go out still tells of the lost reply. The replies given up on may come yet: the
        // repetitions count with the first writes.
        if (const Error::Code error = tries == 1 ? Send(command) : Write(command, Repeatable::Yes))
            return tries == 1 ? error : kind_.read_failed;
        const Accessory_Packet packet = Receive(command.front(), delay);
        if (packet.size() < reply.size())
            continue;
        std::copy_n(packet.begin(), reply.size(), reply.begin());
        return Error::None;
    }
    return kind_.read_failed;
}

Error::Code Accessory_Link::Tell(Accessory_Packet command, std::chrono::milliseconds delay)
{
    uint8_t echo = 0;
    return Ask(std::move(command), echo, delay);
}

Error::Code Accessory_Link::Read_Identity(uint32_t& product_id, uint32_t& device_version)
{
    if (open_error_ != Error::None)
        return open_error_;
    std::array<uint8_t, Device_Descriptor_Size> descriptor{};
    bool read = false;
    for (int tries = Tries; tries > 0 && !read; --tries)
        read = device_->Read_Descriptor(platform::Descriptor_Type::Device, descriptor) == descriptor.size();
    if (!read)
        return kind_.read_failed;
    product_id = Load_LE<uint16_t>(descriptor, Product_ID_Offset);
    device_version = Load_LE<uint16_t>(descriptor, Device_Version_Offset);
    return Error::None;
}

} // namespace qmb
