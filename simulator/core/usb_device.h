// A device as the USB cable sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;
/// Nothing is a stall, or on a bulk pipe a device that never answers.
using Reply = std::optional<Bytes>;

struct Setup_Packet {
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

struct Bulk_Pipe {
    uint8_t id = 0; ///< Bit 7 is set on an IN pipe.
    uint16_t max_packet_size = 64;
};

class Usb_Device {
public:
    explicit Usb_Device(std::string_view guid) : interface_guid(guid) {}
    virtual ~Usb_Device() = default;
    Usb_Device(const Usb_Device&) = delete;
    Usb_Device& operator=(const Usb_Device&) = delete;

    /// What a reply has beyond `length` is lost.
    virtual Reply Vendor_In(Setup_Packet, size_t /*length*/) { return {}; }
    virtual bool Vendor_Out(Setup_Packet, const Bytes& /*data*/) { return false; }
    virtual Reply Bulk_In(uint8_t /*pipe*/, size_t /*length*/) { return {}; }
    virtual bool Bulk_Out(uint8_t /*pipe*/, const Bytes& /*data*/) { return false; }
    /// What a bulk read that failed on the cable does to the device.
    virtual void Lose_Reply(uint8_t /*pipe*/) {}

    std::string interface_guid;
    uint16_t product_id = 0;
    uint16_t device_version = 0;
    std::vector<Bulk_Pipe> pipes;
    /// An unplugged device is not listed, cannot be opened and fails every transfer. It keeps its state.
    bool plugged_in = true;
    bool refuses_to_open = false;
};

} // namespace sim
