// One entry of the log of everything that the library did to the world.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulator/core/usb_device.h"

namespace sim {

struct Event {
    /// Bits, so that a trace can be asked for any choice of them. Text() writes each as shown.
    enum Kind : unsigned {
        Vendor_Out = 1U << 0,  ///< "OUT D9 0000 0000: 01 80", the request, value, index and data
        Vendor_In = 1U << 1,   ///< "IN 14 0000 0000 [1]", with the length asked for
        Bulk_Out = 1U << 2,    ///< "BULK OUT 01: C0 12", without the zeros at the end
        Bulk_In = 1U << 3,     ///< "BULK IN 86 [512]"
        Descriptor = 1U << 4,  ///< "DESCRIPTOR 1"
        I2C_Write = 1U << 5,   ///< "W 4E: 04 C2 03"
        I2C_Read = 1U << 6,    ///< "R 4E [8]"
        I2C_Probe = 1U << 7,   ///< "P 4E"
        Sleep = 1U << 8,       ///< "sleep 100", in milliseconds
        Message_Box = 1U << 9, ///< "box caption: text", or "warning : text" with the icon and no caption
        Stop_Call = 1U << 10,  ///< "start_stop", "set_stop_lbl text"
        File_Read = 1U << 11,  ///< "file path"

        USB = Vendor_Out | Vendor_In | Bulk_Out | Bulk_In | Descriptor,
        I2C = I2C_Write | I2C_Read | I2C_Probe,
    };

    Kind kind;
    const Usb_Device* device = nullptr;
    Setup_Packet setup;
    uint8_t address = 0; ///< The pipe, the descriptor type or the I2C address.
    size_t length = 0;   ///< Bytes asked for, or milliseconds.
    Bytes data;          ///< Bytes sent or received.
    std::string text;
    bool failed = false;

    [[nodiscard]] std::string Text() const;
    /// One of the two vendor requests that carry an I2C transfer, which is logged as an event of its own too.
    [[nodiscard]] bool Carries_I2C() const;

    // What the event does to one device, whether it is the I2C transfer itself or the vendor request that carries it.
    /// The bytes written to the I2C address.
    [[nodiscard]] std::optional<Bytes> I2C_Bytes_To(uint8_t i2c_address) const;
    [[nodiscard]] bool Probes_I2C(uint8_t i2c_address) const;
    [[nodiscard]] bool Reads_I2C(uint8_t i2c_address) const;
    /// The packet written on a bulk pipe of the device.
    [[nodiscard]] std::optional<Bytes> Packet_To(const Usb_Device& usb_device) const;
};

/// "01 A2 FF"
std::string Hex(const Bytes& bytes);
/// The reverse of Hex.
Bytes From_Hex(const std::string& text);

} // namespace sim
