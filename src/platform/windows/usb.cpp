// USB through SetupAPI and WinUSB.
#include "platform/usb.h"

#include <windows.h>

#include <setupapi.h>
#include <winusb.h>

#include <charconv>
#include <gsl/util>

namespace qmb::platform {
namespace {

// Request types of the USB setup packet: bit 7 set means towards the host, 0x40 marks a vendor
// request, and the zero low bits address the device itself.
constexpr UCHAR Vendor_Request_In = 0xC0;
constexpr UCHAR Vendor_Request_Out = 0x40;

// From "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; the build has checked the form.
GUID Parse_Guid(std::string_view text)
{
    // Each byte of a field takes two hex digits, so Data1 consumes eight. The dash is skipped
    // before a field, not after it, which also serves Data4: its dash stands between its second
    // and third bytes.
    const auto take = [&text](auto& field) {
        if (text.starts_with('-'))
            text.remove_prefix(1);
        std::from_chars(text.data(), text.data() + 2 * sizeof field, field, 16);
        text.remove_prefix(2 * sizeof field);
    };
    GUID guid{};
    take(guid.Data1);
    take(guid.Data2);
    take(guid.Data3);
    for (auto& byte : guid.Data4)
        take(byte);
    return guid;
}

std::optional<std::string> Interface_Path(HDEVINFO devices, SP_DEVICE_INTERFACE_DATA& member)
{
    DWORD size = 0;
    // This call has no buffer and is expected to fail; only the size that it reports matters.
    SetupDiGetDeviceInterfaceDetailA(devices, &member, nullptr, 0, &size, nullptr);
    if (size == 0)
        return {};

    // One element more than is needed, so that the path ends in a zero whatever is written.
    std::vector<SP_DEVICE_INTERFACE_DETAIL_DATA_A> detail(size / sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) + 2);
    // Windows checks cbSize against the fixed structure, not the whole buffer, and refuses the
    // second call if it differs.
    detail[0].cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(devices, &member, detail.data(), size, nullptr, nullptr))
        return {};
    // The path follows cbSize directly and runs past the structure's one-character array, so it is
    // read from the start of the whole buffer up to its zero.
    return reinterpret_cast<const char*>(detail.data()) + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
}

// WinUSB takes the data of a write through a pointer that is not const, and leaves them alone.
std::span<uint8_t> As_Buffer(std::span<const uint8_t> data)
{
    return {const_cast<uint8_t*>(data.data()), data.size()};
}

// Owns two handles, the file and the WinUSB interface built on it. A failed opening does not
// throw: usb_ stays null, and Open_Usb_Device must check that before anyone starts a transfer.
class WinUsb_Device final : public Usb_Device {
public:
    // WinUSB demands a file opened with FILE_FLAG_OVERLAPPED. The transfers below still block,
    // because they pass no OVERLAPPED.
    explicit WinUsb_Device(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr))
    {
        if (file_ != INVALID_HANDLE_VALUE && !WinUsb_Initialize(file_, &usb_))
            usb_ = nullptr;
    }

    ~WinUsb_Device() override
    {
        // The WinUSB handle goes first, since it depends on the file. The file may be open without
        // it, when only the initialisation failed, and is then closed all the same.
        if (Is_Open())
            WinUsb_Free(usb_);
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }

    // A copy would release both handles a second time.
    WinUsb_Device(const WinUsb_Device&) = delete;
    WinUsb_Device& operator=(const WinUsb_Device&) = delete;

    [[nodiscard]] bool Is_Open() const { return usb_ != nullptr; }

    Transferred Vendor_In(Vendor_Request request, std::span<uint8_t> data) override
    {
        return Control_Transfer(Vendor_Request_In, request, data);
    }

    Transferred Vendor_Out(Vendor_Request request, std::span<const uint8_t> data) override
    {
        return Control_Transfer(Vendor_Request_Out, request, As_Buffer(data));
    }

    Transferred Read_Descriptor(Descriptor_Type type, std::span<uint8_t> data) override
    {
        ULONG count = 0;
        // Index 0 and language 0: for a configuration, this reads the device's first one. The
        // count may be smaller than the buffer.
        if (!WinUsb_GetDescriptor(usb_, static_cast<UCHAR>(type), 0, 0, data.data(), data.size(), &count))
            return {};
        return count;
    }

    std::optional<Usb_Pipe> Query_Pipe(uint8_t index) override
    {
        WINUSB_PIPE_INFORMATION pipe{};
        // WinUSB refuses an index past the last pipe, so a caller can count up from 0 until
        // nothing comes back.
        if (!WinUsb_QueryPipe(usb_, 0, index, &pipe))
            return {};
        return Usb_Pipe{pipe.PipeId, pipe.PipeType == UsbdPipeTypeBulk, pipe.MaximumPacketSize};
    }

    Transferred Read_Pipe(uint8_t pipe, std::span<uint8_t> data, std::chrono::milliseconds timeout) override
    {
        return Bulk_Transfer(WinUsb_ReadPipe, pipe, data, timeout);
    }

    Transferred Write_Pipe(uint8_t pipe, std::span<const uint8_t> data, std::chrono::milliseconds timeout) override
    {
        return Bulk_Transfer(WinUsb_WritePipe, pipe, As_Buffer(data), timeout);
    }

private:
    // WinUSB ends a control transfer after five seconds by itself.
    Transferred Control_Transfer(UCHAR type, Vendor_Request request, std::span<uint8_t> data)
    {
        // The packet's length field has 16 bits, so one control transfer carries at most 65535
        // bytes.
        const WINUSB_SETUP_PACKET setup{type, request.request, request.value, request.index,
                                        static_cast<USHORT>(data.size())};
        ULONG count = 0;
        if (!WinUsb_ControlTransfer(usb_, setup, data.data(), data.size(), &count, nullptr))
            return {};
        return count;
    }

    // A bulk transfer waits for ever unless its pipe is given a limit.
    Transferred Bulk_Transfer(decltype(&WinUsb_ReadPipe) transfer, uint8_t pipe, std::span<uint8_t> data,
                              std::chrono::milliseconds timeout)
    {
        // WinUSB takes a limit of 0 as no limit, so the timeout must be at least 1 ms. The policy
        // stays with the pipe until it is changed, hence it is set anew before each transfer; if
        // that fails, no transfer starts.
        auto limit = static_cast<ULONG>(timeout.count());
        ULONG count = 0;
        if (!WinUsb_SetPipePolicy(usb_, pipe, PIPE_TRANSFER_TIMEOUT, sizeof limit, &limit) ||
            !transfer(usb_, pipe, data.data(), data.size(), &count, nullptr))
            return {};
        return count;
    }

    HANDLE file_;
    WINUSB_INTERFACE_HANDLE usb_ = nullptr;
};

} // namespace

std::vector<std::string> List_Usb_Interfaces(std::string_view interface_guid, size_t limit)
{
    const GUID guid = Parse_Guid(interface_guid);
    const HDEVINFO devices = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE)
        return {};
    const auto release = gsl::finally([devices] { SetupDiDestroyDeviceInfoList(devices); });

    std::vector<std::string> paths;
    SP_DEVICE_INTERFACE_DATA member{.cbSize = sizeof member};
    // The number of paths found is also the index of the next device, which holds because each
    // pass adds exactly one path or leaves the loop. With a limit of 2 and three devices, indexes
    // 0 and 1 are asked for and the third is never looked at.
    while (paths.size() < limit && SetupDiEnumDeviceInterfaces(devices, nullptr, &guid, paths.size(), &member)) {
        auto path = Interface_Path(devices, member);
        // Going on without adding a path would ask for the same index again, without end.
        if (!path)
            break;
        paths.push_back(std::move(*path));
    }
    return paths;
}

std::unique_ptr<Usb_Device> Open_Usb_Device(const std::string& path)
{
    auto device = std::make_unique<WinUsb_Device>(path);
    // A device that did not open is destroyed on return, which closes its file if it had one.
    return device->Is_Open() ? std::move(device) : nullptr;
}

} // namespace qmb::platform
