/*
 * Turns log entries into the text that traces show and that World::Fail matches by prefix, and
 * tells which device an entry concerns. The I2C questions accept a transfer in both its forms, as
 * an I2C event and as the vendor request that tunnels it, so a caller need not know how the device
 * is reached. Hex and From_Hex convert between bytes and the spaced text used in traces.
 */
#include "simulator/core/event.h"

#include <cstdio>
#include <sstream>

namespace sim {
namespace {

std::string Hex_Number(unsigned number, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, number);
    return text;
}

std::string With_Data(const Bytes& data)
{
    return data.empty() ? "" : ": " + Hex(data);
}

Bytes Without_Padding(Bytes data)
{
    // The first byte stays even when it is zero: C0 12 00 00 becomes C0 12, but 00 00 becomes 00.
    while (data.size() > 1 && data.back() == 0)
        data.pop_back();
    return data;
}

} // namespace

std::string Event::Text() const
{
    const auto request = [this] {
        return Hex_Number(setup.request, 2) + " " + Hex_Number(setup.value, 4) + " " + Hex_Number(setup.index, 4);
    };
    const std::string target = Hex_Number(address, 2);
    const std::string count = std::to_string(length);

    switch (kind) {
    case Vendor_Out:
        return "OUT " + request() + With_Data(data);
    case Vendor_In:
        return "IN " + request() + " [" + count + "]";
    case Bulk_Out:
        return "BULK OUT " + target + With_Data(Without_Padding(data));
    case Bulk_In:
        return "BULK IN " + target + " [" + count + "]";
    case Descriptor:
        return "DESCRIPTOR " + std::to_string(address);
    case I2C_Write:
        return "W " + target + With_Data(data);
    case I2C_Read:
        return "R " + target + " [" + count + "]";
    case I2C_Probe:
        return "P " + target;
    case Sleep:
        return "sleep " + count;
    // The remaining kinds are logged with their text ready-made.
    default:
        return text;
    }
}

bool Event::Carries_I2C() const
{
    const bool vendor = kind == Vendor_Out || kind == Vendor_In;
    return vendor && ((setup.request == 0x2A && setup.value == 0) || setup.request == 0x22);
}

// The tunnel's vendor requests: OUT 2A with the address in the index, 0x200 added for a probe; IN 2A with 0x100.
std::optional<Bytes> Event::I2C_Bytes_To(uint8_t i2c_address) const
{
    if (kind == I2C_Write && address == i2c_address)
        return data;
    // The whole index is compared because its upper byte tells the transfers apart: for address 4E
    // a write has 004E, a read 014E and a probe 024E.
    if (kind == Vendor_Out && setup.request == 0x2A && setup.value == 0 && setup.index == i2c_address)
        return data;
    return std::nullopt;
}

bool Event::Probes_I2C(uint8_t i2c_address) const
{
    return (kind == I2C_Probe && address == i2c_address) ||
           (kind == Vendor_Out && setup.request == 0x2A && setup.value == 0 && setup.index == (0x200 | i2c_address));
}

bool Event::Reads_I2C(uint8_t i2c_address) const
{
    return (kind == I2C_Read && address == i2c_address) ||
           (kind == Vendor_In && setup.request == 0x2A && setup.value == 0 && setup.index == (0x100 | i2c_address));
}

// Any bulk OUT pipe of the device will do, and the data keeps the trailing zeros that Text()
// drops.
std::optional<Bytes> Event::Packet_To(const Usb_Device& usb_device) const
{
    if (kind != Bulk_Out || device != &usb_device)
        return std::nullopt;
    return data;
}

std::string Hex(const Bytes& bytes)
{
    std::string text;
    for (const uint8_t byte : bytes)
        text.append(text.empty() ? "" : " ").append(Hex_Number(byte, 2));
    return text;
}

// Parsing ends quietly at the first thing that is not a hexadecimal number, and a number above FF
// keeps only its low byte.
Bytes From_Hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream numbers(text);
    for (unsigned byte = 0; numbers >> std::hex >> byte;)
        bytes.push_back(static_cast<uint8_t>(byte));
    return bytes;
}

} // namespace sim
