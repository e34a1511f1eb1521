// The USB services that the library needs of the operating system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qmb::platform {

/// The paths of the first `limit` present devices of an interface class. A failure ends the list where it occurs.
std::vector<std::string> List_Usb_Interfaces(std::string_view interface_guid, size_t limit);

struct Vendor_Request {
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

enum class Descriptor_Type : uint8_t { Device = 1, Configuration = 2 };

struct Usb_Pipe {
    uint8_t id = 0;
    bool bulk = false;
    uint16_t max_packet_size = 0;

    [[nodiscard]] bool Is_In() const { return (id & 0x80) != 0; }
};

/// An open device, closed when it is destroyed. A transfer gives the number of bytes that it moved, or nothing when
/// it failed. None of them waits for ever.
class Usb_Device {
public:
    using Transferred = std::optional<size_t>;

    virtual ~Usb_Device() = default;

    virtual Transferred Vendor_In(Vendor_Request request, std::span<uint8_t> data) = 0;
    virtual Transferred Vendor_Out(Vendor_Request request, std::span<const uint8_t> data) = 0;
    virtual Transferred Read_Descriptor(Descriptor_Type type, std::span<uint8_t> data) = 0;
    /// The pipe at `index` of alternate setting 0.
    virtual std::optional<Usb_Pipe> Query_Pipe(uint8_t index) = 0;
    virtual Transferred Read_Pipe(uint8_t pipe, std::span<uint8_t> data, std::chrono::milliseconds timeout) = 0;
    virtual Transferred Write_Pipe(uint8_t pipe, std::span<const uint8_t> data, std::chrono::milliseconds timeout) = 0;
};

/// Null when the device cannot be opened.
std::unique_ptr<Usb_Device> Open_Usb_Device(const std::string& path);

} // namespace qmb::platform
