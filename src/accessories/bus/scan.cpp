// Shows the host what is on the accessory bus.
#include <algorithm>
#include <cerrno>
#include <span>
#include <string_view>

#include "QMB_USB_Driver.h"
#include "common/export_guard.h"
#include "tester/i2c.h"

namespace qmb {
namespace {

// The caller's array must have room for this many 32-bit results, since the export is given no
// length to check.
constexpr size_t Bus_Address_Count = 128;
// The longest texts in the table, such as "KLNS ABCant Ctl", have 15 characters, which leaves one
// byte for the terminator. A longer text would not fit the caller's buffer.
constexpr size_t Description_Size = 16;

struct Address_Description {
    uint32_t address;
    std::string_view text;
};

// clang-format off
constexpr Address_Description Address_Descriptions[] = {
    {0x20, "FlxDac DAC 0"},
    {0x24, "FlxDac DAC 1"},
    {0x30, "FlxDac Relay 0"},
    {0x32, "FlxDac Relay 1"},
    {0x34, "FlxDac Relay 2"},
    {0x36, "FlxDac Relay 3"},
    {0x3A, "FlxDac Relay 5"},
    {0x3C, "FlxDac Relay 6"},
    {0x3E, "FlxDac Relay 7"},
    {0x40, "M.E. X-Z Ctl"},
    {0x42, "KLNS ABCant Ctl"},
    {0x44, "FlxDac DAC 2"},
    {0x46, "USB Ent PWR Ctl"},
    {0x48, "HVI ST Ctl"},
    {0x4A, "Ext HX200V Ctl"},
    {0x4C, "Int Amp Ctl"},
    {0x4E, "Int PIC Amp Ctl"},
    {0x60, "FlxDac DAC 3"},
    {0x82, "I2C PWR Switch"},
    {0x90, "FlxDac ADC  "},
    {0xA2, "QMB FX2 EEProm"},
    {0xA4, "HVI EEProm"},
    {0xA6, "M.E. IDM"},
    {0xA8, "KLNS Conn IDM"},
    {0xAA, "Ext Amp IDM"},
    {0xAC, "Int Amp IDM"},
    {0xB0, "Bootloader"},
    {0xC0, "FlxDac DAC 5"},
    {0xD0, "Curr Source 7.3"},
    {0xD2, "KLNS Selector"},
    {0xD4, "HVI - PIC Ctl"},
    {0xD6, "KVT 5521 LCR"},
    {0xD8, "8876 VStik Proj"},
    {0xDA, "5532 Signal Gen"},
    {0xE0, "FlxDac DAC 6"},
    {0xE4, "FlxDac DAC 7"},
    {0xE6, "HVI Bus/FlxDGbl"},
};
// clang-format on

std::string_view Describe_I2C_Address(uint32_t address)
{
    // The match is exact: 0x40 finds its row, while 0x41 has none and becomes "Unknown". A
    // description is looked up in the table alone and does not show that a device answers.
    const auto* row = std::ranges::find(Address_Descriptions, address, &Address_Description::address);
    return row != std::end(Address_Descriptions) ? row->text : "Unknown";
}

} // namespace
} // namespace qmb

using namespace qmb;

uint32_t QMB_CALL Scan_I2C_Bus(uint32_t* answered)
{
    // A null array returns 0 without probing the bus.
    if (answered == nullptr)
        return 0;
    return Guarded(0U, [&] {
        const std::span result(answered, Bus_Address_Count);
        for (size_t k = 0; k < result.size(); ++k)
            result[k] = Probe_I2C_Address(static_cast<I2C_Address>(I2C_Address_Step * k));
        // This is the result of the last address probed, index 127, and not a count of the devices
        // that answered. The caller finds those in the array.
        return result.back();
    });
}

int32_t QMB_CALL Get_I2C_Accessory_Description(uint32_t address, char* description)
{
    if (description == nullptr)
        return EINVAL;
    // The size is fixed here, so the caller's buffer must hold at least 16 bytes whatever the
    // length of the text.
    Copy_Text({description, Description_Size}, Describe_I2C_Address(address));
    return 0;
}
