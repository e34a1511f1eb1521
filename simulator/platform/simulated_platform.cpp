// The library's platform interface, served by the simulated world in the place of Windows.
#include <algorithm>

#include "platform/host.h"
#include "platform/usb.h"
#include "simulator/core/world.h"

using sim::The_World;

namespace qmb::platform {
namespace {

class Simulated_Device final : public Usb_Device {
public:
    explicit Simulated_Device(sim::Usb_Device& device) : device_(device) {}
    ~Simulated_Device() override { The_World().Close(); }

    Transferred Vendor_In(Vendor_Request request, std::span<uint8_t> data) override
    {
        return Received(The_World().Vendor_In(device_, Setup(request), data.size()), data);
    }

    Transferred Vendor_Out(Vendor_Request request, std::span<const uint8_t> data) override
    {
        return Sent(The_World().Vendor_Out(device_, Setup(request), {data.begin(), data.end()}), data);
    }

    Transferred Read_Descriptor(Descriptor_Type type, std::span<uint8_t> data) override
    {
        return Received(The_World().Read_Descriptor(device_, static_cast<uint8_t>(type), data.size()), data);
    }

    std::optional<Usb_Pipe> Query_Pipe(uint8_t index) override
    {
        if (index >= device_.pipes.size())
            return {};
        const sim::Bulk_Pipe& pipe = device_.pipes[index];
        return Usb_Pipe{.id = pipe.id, .bulk = true, .max_packet_size = pipe.max_packet_size};
    }

    Transferred Read_Pipe(uint8_t pipe, std::span<uint8_t> data, std::chrono::milliseconds timeout) override
    {
        return Received(The_World().Bulk_In(device_, pipe, data.size(), timeout), data);
    }

    Transferred Write_Pipe(uint8_t pipe, std::span<const uint8_t> data, std::chrono::milliseconds timeout) override
    {
        return Sent(The_World().Bulk_Out(device_, pipe, {data.begin(), data.end()}, timeout), data);
    }

private:
    static sim::Setup_Packet Setup(Vendor_Request request) { return {request.request, request.value, request.index}; }

    static Transferred Sent(bool accepted, std::span<const uint8_t> data)
    {
        return accepted ? Transferred{data.size()} : std::nullopt;
    }

    static Transferred Received(const sim::Reply& reply, std::span<uint8_t> data)
    {
        if (!reply)
            return {};
        std::ranges::copy(*reply, data.begin());
        return reply->size();
    }

    sim::Usb_Device& device_;
};

} // namespace

// A device's path is its index in the world.
std::vector<std::string> List_Usb_Interfaces(std::string_view interface_guid, size_t limit)
{
    std::vector<std::string> paths;
    for (const size_t index : The_World().List(interface_guid))
        if (paths.size() < limit)
            paths.push_back(std::to_string(index));
    return paths;
}

std::unique_ptr<Usb_Device> Open_Usb_Device(const std::string& path)
{
    if (path.empty() || path.size() > 4 || path.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    sim::Usb_Device* device = The_World().Open(std::stoul(path));
    return device != nullptr ? std::make_unique<Simulated_Device>(*device) : nullptr;
}

void Sleep(std::chrono::milliseconds duration)
{
    The_World().Sleep(duration);
}

void Show_Message(const char* text, const char* caption, Icon icon)
{
    The_World().Show_Message(text, caption != nullptr ? caption : "", icon == Icon::Warning);
}

std::optional<std::string> Read_Firmware_File(const std::string& path)
{
    return The_World().Read_File(path);
}

} // namespace qmb::platform

void set_stop_lbl(const char* label)
{
    The_World().Set_Stop_Label(label);
}

void set_stopped(uint8_t* stop_requested)
{
    The_World().Set_Stop_Flag(stop_requested);
}

void start_stop()
{
    The_World().Show_Stop_Window();
}

void update_stop()
{
    The_World().Update_Stop_Window();
}

void stop_stop()
{
    The_World().Close_Stop_Window();
}
