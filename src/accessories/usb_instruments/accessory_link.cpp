#include "accessories/usb_instruments/accessory_link.h"

#include <algorithm>
#include <array>

namespace qmb {
namespace {

constexpr uint8_t Most_Pipes = 8;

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
    return device_->Write_Pipe(out_->id, command, timeout_) == command.size() ? Error::None : kind_.write_failed;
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

Error::Code Accessory_Link::Exchange(Accessory_Packet command, Bytes reply, std::chrono::milliseconds delay)
{
    if (const Error::Code error = Send(std::move(command)))
        return error;
    const Accessory_Packet packet = Receive(delay);
    if (packet.size() < reply.size())
        return kind_.read_failed;
    std::copy_n(packet.begin(), reply.size(), reply.begin());
    return Error::None;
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
    if (device_->Read_Descriptor(platform::Descriptor_Type::Device, descriptor) != descriptor.size())
        return kind_.read_failed;
    product_id = Load_LE<uint16_t>(descriptor, Product_ID_Offset);
    device_version = Load_LE<uint16_t>(descriptor, Device_Version_Offset);
    return Error::None;
}

} // namespace qmb
