#include "tester/usb_link.h"

#include <array>
#include <string>
#include <vector>

#include "hardware_settings.h"
#include "platform/host.h"

namespace qmb {
namespace {

constexpr size_t Max_Interfaces = 32;
constexpr size_t Max_Vendor_Read = 16384;
constexpr size_t Max_Vendor_Write = 4096;
constexpr size_t Max_Sensor_Read = 1024;
constexpr auto Sensor_Read_Timeout = 5s;
constexpr uint16_t Sensor_Tester_Product_ID = 0xFE03;

struct USB_Device_Descriptor {
    static constexpr size_t Size = 18;
    static constexpr size_t Product_ID = 10;
    static constexpr size_t Device_Version = 12;
};
constexpr size_t Configuration_Descriptor_Size = 9;

struct Tester_Device {
    std::string path;
    uint16_t product_id = 0;
    uint16_t version = 0;
    bool usable = false;
};

std::vector<Tester_Device> Devices;
size_t Counted_Devices = 0;
const Load_State State{Devices, Counted_Devices};

std::vector<std::string> Enumerate_Tester_Paths()
{
    auto paths = platform::List_Usb_Interfaces(Tester_Interface_Guid, Max_Interfaces);
    Counted_Devices = paths.size();
    return paths;
}

bool Read_Descriptor(Device_Index device, platform::Descriptor_Type type, Bytes data)
{
    const auto usb = Open_Tester_Device(device);
    return usb && usb->Read_Descriptor(type, data) == data.size();
}

bool Read_Tester_Descriptor(Device_Index device)
{
    std::array<uint8_t, USB_Device_Descriptor::Size> descriptor{};
    if (!Read_Descriptor(device, platform::Descriptor_Type::Device, descriptor))
        return false;
    Devices[device].product_id = Load_LE<uint16_t>(descriptor, USB_Device_Descriptor::Product_ID);
    Devices[device].version = Load_LE<uint16_t>(descriptor, USB_Device_Descriptor::Device_Version);
    return true;
}

bool Check_Tester_Configuration(Device_Index device)
{
    std::array<uint8_t, Configuration_Descriptor_Size> descriptor{};
    return Read_Descriptor(device, platform::Descriptor_Type::Configuration, descriptor);
}

// A tester that comes back after a count of none has lost its firmware, and is sent nothing.
// A transfer that completes short is not repeated: the tester has acted on it.
template <typename Transfer>
bool Transfer_With_Retries(Device_Index device, size_t length, Transfer transfer,
                           int attempts = Tester_Transfer_Attempts)
{
    const auto usb = Counted_Devices != 0 ? Open_Tester_Device(device) : nullptr;
    if (!usb)
        return false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (const auto transferred = transfer(*usb))
            return transferred == length;
        platform::Sleep(Tester_Retry_Pause);
    }
    return false;
}

} // namespace

size_t Count_Tester_Devices()
{
    return Enumerate_Tester_Paths().size();
}

size_t Tester_Device_Count()
{
    return Counted_Devices;
}

size_t Rebuild_Tester_Device_Table()
{
    Devices.clear();
    for (std::string& path : Enumerate_Tester_Paths())
        Devices.push_back({.path = std::move(path)});
    return Devices.size();
}

void Follow_Renumerated_Testers()
{
    const std::vector<std::string> paths = Enumerate_Tester_Paths();
    const auto is_new = [](const std::string& path) {
        return std::ranges::find(Devices, path, &Tester_Device::path) == Devices.end();
    };
    for (Tester_Device& device : Devices) {
        const bool has_left = std::ranges::find(paths, device.path) == paths.end();
        if (const auto path = std::ranges::find_if(paths, is_new); has_left && path != paths.end())
            device.path = *path;
    }
}

bool Read_Tester_Descriptors()
{
    for (const auto step : {Read_Tester_Descriptor, Check_Tester_Configuration})
        for (Device_Index device = 0; device < Devices.size(); ++device)
            if (!step(device))
                return false;
    return true;
}

std::string Tester_Device_Path(Device_Index device)
{
    return device < Devices.size() ? Devices[device].path : std::string{};
}

std::optional<Device_Index> Find_Tester_Device(const std::string& path)
{
    const auto found = std::ranges::find(Devices, path, &Tester_Device::path);
    if (path.empty() || found == Devices.end())
        return {};
    return static_cast<Device_Index>(found - Devices.begin());
}

uint16_t Tester_Product_ID(Device_Index device)
{
    return device < Devices.size() ? Devices[device].product_id : 0;
}

uint16_t Tester_Device_Version(Device_Index device)
{
    return device < Devices.size() ? Devices[device].version : 0;
}

bool Tester_Usable(Device_Index device)
{
    return device < Devices.size() && Devices[device].usable;
}

void Set_Tester_Usable(Device_Index device, bool usable)
{
    Devices.at(device).usable = usable;
}

bool Tester_Present(Device_Index device)
{
    return Counted_Devices != 0 && Tester_Usable(device) && Check_Tester_Configuration(device);
}

std::unique_ptr<platform::Usb_Device> Open_Tester_Device(Device_Index device)
{
    return device < Devices.size() ? platform::Open_Usb_Device(Devices[device].path) : nullptr;
}

bool Tester_Vendor_Read(Vendor_Request request, Bytes data, Device_Index device)
{
    return data.size() <= Max_Vendor_Read &&
           Transfer_With_Retries(device, data.size(), [&](auto& usb) { return usb.Vendor_In(request, data); });
}

bool Tester_Vendor_Read_Once(Vendor_Request request, Bytes data)
{
    return data.size() <= Max_Vendor_Read &&
           Transfer_With_Retries(
               Current_Tester_Index, data.size(), [&](auto& usb) { return usb.Vendor_In(request, data); }, 1);
}

bool Tester_Vendor_Write(Vendor_Request request, Const_Bytes data, Device_Index device)
{
    return data.size() <= Max_Vendor_Write &&
           Transfer_With_Retries(device, data.size(), [&](auto& usb) { return usb.Vendor_Out(request, data); });
}

std::optional<uint8_t> Tester_Vendor_Read_Byte(Vendor_Request request)
{
    std::array<uint8_t, 1> answer{};
    return Tester_Vendor_Read(request, answer) ? std::optional{answer[0]} : std::nullopt;
}

void Query_Bulk_Packet_Size()
{
    const auto usb = Open_Tester_Device();
    const auto pipe = usb ? usb->Query_Pipe(0) : std::nullopt;
    Bulk_Packet_Size = pipe && pipe->bulk ? pipe->max_packet_size : 0;
}

bool Read_Sensor_Bulk(uint8_t pipe, Bytes data)
{
    if (Tester_Product_ID(Current_Tester_Index) != Sensor_Tester_Product_ID || data.size() > Max_Sensor_Read)
        return false;
    const auto usb = Open_Tester_Device();
    return usb && usb->Read_Pipe(pipe, data, Sensor_Read_Timeout) == data.size();
}

} // namespace qmb
