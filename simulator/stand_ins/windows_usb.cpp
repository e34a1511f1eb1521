// SetupAPI and WinUSB, as far as the library uses them, served by the simulated world.
//
// The library opens a device's path with the real CreateFileA, so each device is given an empty temporary file whose
// extension is the device's index in the world.
#define _SETUPAPI_ // Defined here, not imported.
#include <windows.h>

#include <setupapi.h>
#include <winusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "simulator/core/world.h"
#include "simulator/stand_ins/lab.h"

using sim::Lab;

namespace {

using Device_List = std::vector<size_t>;

struct Open_Device {
    sim::Usb_Device& device;
    std::map<UCHAR, std::chrono::milliseconds> timeouts;
};

class Device_Files {
public:
    ~Device_Files()
    {
        for (const std::string& path : created_)
            DeleteFileA(path.c_str());
    }

    std::string Path_Of(size_t device_index)
    {
        char folder[MAX_PATH]{};
        GetTempPathA(sizeof folder, folder);
        std::string path =
            folder + ("simulated_usb_" + std::to_string(GetCurrentProcessId())) + "." + std::to_string(device_index);
        if (created_.insert(path).second)
            CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        return path;
    }

private:
    std::set<std::string> created_;
} device_files;

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

std::string Guid_Text(const GUID& guid)
{
    char text[40];
    const auto* tail = guid.Data4;
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                  guid.Data3, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
    return text;
}

Open_Device& Opened(WINUSB_INTERFACE_HANDLE handle)
{
    return *static_cast<Open_Device*>(handle);
}

BOOL Received(const sim::Reply& reply, PUCHAR buffer, PULONG count)
{
    if (!reply)
        return Fail(ERROR_GEN_FAILURE);
    std::ranges::copy(*reply, buffer);
    *count = reply->size();
    return TRUE;
}

BOOL Sent(bool accepted, ULONG length, PULONG count)
{
    *count = accepted ? length : 0;
    return accepted ? TRUE : Fail(ERROR_GEN_FAILURE);
}

} // namespace

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* guid, PCSTR, HWND, DWORD flags)
{
    if (flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE))
        return INVALID_HANDLE_VALUE;
    ++Lab().open_handles;
    return new Device_List(Lab().List(Guid_Text(*guid)));
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO list, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                                        PSP_DEVICE_INTERFACE_DATA member)
{
    const Device_List& devices = *static_cast<Device_List*>(list);
    if (member->cbSize != sizeof *member)
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (index >= devices.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    member->Reserved = devices[index];
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO, PSP_DEVICE_INTERFACE_DATA member,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD needed,
                                             PSP_DEVINFO_DATA)
{
    constexpr DWORD fixed_size_in_32_bits = 5;
    constexpr size_t path_offset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);

    const std::string path = device_files.Path_Of(member->Reserved);
    if (needed != nullptr)
        *needed = path_offset + path.size() + 1;
    if (size <= path_offset + path.size())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (detail->cbSize != fixed_size_in_32_bits)
        return Fail(ERROR_INVALID_USER_BUFFER);
    std::memcpy(reinterpret_cast<char*>(detail) + path_offset, path.c_str(), path.size() + 1);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO list)
{
    delete static_cast<Device_List*>(list);
    Lab().Close();
    return TRUE;
}

BOOL WINAPI WinUsb_Initialize(HANDLE file, PWINUSB_INTERFACE_HANDLE handle)
{
    char path[MAX_PATH]{};
    GetFinalPathNameByHandleA(file, path, sizeof path - 1, VOLUME_NAME_NONE);
    const char* extension = std::strrchr(path, '.');
    sim::Usb_Device* device = extension != nullptr ? Lab().Open(std::strtoul(extension + 1, nullptr, 10)) : nullptr;
    if (device == nullptr)
        return Fail(ERROR_INVALID_HANDLE);
    *handle = new Open_Device{*device, {}};
    return TRUE;
}

BOOL WINAPI WinUsb_Free(WINUSB_INTERFACE_HANDLE handle)
{
    delete &Opened(handle);
    Lab().Close();
    return TRUE;
}

BOOL WINAPI WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE handle, WINUSB_SETUP_PACKET packet, PUCHAR buffer,
                                   ULONG length, PULONG count, LPOVERLAPPED)
{
    const sim::Setup_Packet setup{packet.Request, packet.Value, packet.Index};
    sim::Usb_Device& device = Opened(handle).device;
    if (packet.RequestType == 0xC0 && packet.Length == length)
        return Received(Lab().Vendor_In(device, setup, length), buffer, count);
    if (packet.RequestType == 0x40 && packet.Length == length)
        return Sent(Lab().Vendor_Out(device, setup, {buffer, buffer + length}), length, count);
    return Fail(ERROR_INVALID_PARAMETER);
}

BOOL WINAPI WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE handle, UCHAR type, UCHAR, USHORT, PUCHAR buffer, ULONG length,
                                 PULONG count)
{
    return Received(Lab().Read_Descriptor(Opened(handle).device, type, length), buffer, count);
}

BOOL WINAPI WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR, UCHAR index, PWINUSB_PIPE_INFORMATION information)
{
    const auto& pipes = Opened(handle).device.pipes;
    if (index >= pipes.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    *information = {UsbdPipeTypeBulk, pipes[index].id, pipes[index].max_packet_size, 0};
    return TRUE;
}

BOOL WINAPI WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE handle, UCHAR pipe, ULONG policy, ULONG length, PVOID value)
{
    if (policy != PIPE_TRANSFER_TIMEOUT || length != sizeof(ULONG))
        return Fail(ERROR_INVALID_PARAMETER);
    Opened(handle).timeouts[pipe] = std::chrono::milliseconds{*static_cast<ULONG*>(value)};
    return TRUE;
}

BOOL WINAPI WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipe, PUCHAR buffer, ULONG length, PULONG count,
                            LPOVERLAPPED)
{
    auto& [device, timeouts] = Opened(handle);
    return Received(Lab().Bulk_In(device, pipe, length, timeouts[pipe]), buffer, count);
}

BOOL WINAPI WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipe, PUCHAR buffer, ULONG length, PULONG count,
                             LPOVERLAPPED)
{
    auto& [device, timeouts] = Opened(handle);
    return Sent(Lab().Bulk_Out(device, pipe, {buffer, buffer + length}, timeouts[pipe]), length, count);
}
