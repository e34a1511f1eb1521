#include "accessories/usb_instruments/accessory_link.h"

#include <algorithm>
#include <array>

namespace qmb {
namespace {

constexpr uint8_t Most_Pipes = 8;
/// A write that a glitch on the cable failed is made once more, so that a command that switches something off is not
/// lost to it. Only a write that failed whole is repeated: one that went out in part may have been carried out. The
/// same goes for the descriptor, without which an instrument would pass for absent and be left as it is.
constexpr int Write_Tries = 2;
constexpr int Descriptor_Tries = 2;
/// A command whose reply was lost is made once more: every command with a reply gives the same when it is repeated,
/// and a reset that could not read its instrument would leave it as it was.
constexpr int Exchange_Tries = 2;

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

Error::Code Accessory_Link::Send(Accessory_Packet command)
{
    if (open_error_ != Error::None)
        return open_error_;
    // A command cut short would be carried out with other arguments.
    if (!out_ || command.size() > out_->max_packet_size)
        return kind_.write_failed;
    command.resize(out_->max_packet_size);
    for (int tries = Write_Tries; tries > 0; --tries) {
        const platform::Usb_Device::Transferred sent = device_->Write_Pipe(out_->id, command, timeout_);
        if (sent)
            return *sent == command.size() ? Error::None : kind_.write_failed;
    }
    return kind_.write_failed;
}

Accessory_Packet Accessory_Link::Receive(std::chrono::milliseconds delay)
{
    if (!in_)
        return {};
    if (delay > 0ms)
        platform::Sleep(delay);
    Accessory_Packet reply(in_->max_packet_size);
    reply.resize(device_->Read_Pipe(in_->id, reply, timeout_).value_or(0));
    return reply;
}

Error::Code Accessory_Link::Exchange(const Accessory_Packet& command, Bytes reply, std::chrono::milliseconds delay)
{
    for (int tries = Exchange_Tries; tries > 0; --tries) {
        // A repetition that does not go out still tells of the lost reply.
        if (const Error::Code error = Send(command))
            return tries == Exchange_Tries ? error : kind_.read_failed;
        const Accessory_Packet packet = Receive(delay);
        if (packet.size() >= reply.size()) {
            std::copy_n(packet.begin(), reply.size(), reply.begin());
            return Error::None;
        }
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
    for (int tries = Descriptor_Tries; tries > 0 && !read; --tries)
        read = device_->Read_Descriptor(platform::Descriptor_Type::Device, descriptor) == descriptor.size();
    if (!read)
        return kind_.read_failed;
    product_id = Load_LE<uint16_t>(descriptor, Product_ID_Offset);
    device_version = Load_LE<uint16_t>(descriptor, Device_Version_Offset);
    return Error::None;
}

} // namespace qmb
