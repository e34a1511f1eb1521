#include "accessories/amplifiers/amp_interface.h"

#include "tester/built_in_amp_interfaces.h"
#include "tester/models.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

constexpr uint8_t Port_Write_Request = 0x25;
constexpr uint8_t Port_Read_Request = 0x26;

bool Is_I2C_Family()
{
    return Family_Has_I2C_Amp_Path() && (Tester_Family != Family_45 || Use_Tester_I2C_Path);
}

enum class Link { None, Bus, Port };

/// For the I2C families and family 45.
Link Link_Of(int32_t channel)
{
    if (Is_I2C_Family() && Use_Tester_I2C_Path)
        return channel == 1 ? Link::Bus : channel == 2 ? Link::Port : Link::None;
    return channel == 1 ? Link::Port : Link::None;
}

uint16_t Port_Word(uint8_t high, uint8_t low)
{
    const uint32_t word = high << 8 | low;
    return static_cast<uint16_t>(Is_I2C_Family() ? word : Reverse_Bits_In_Bytes(word));
}

std::optional<uint8_t> Read_Test_Head_Register(int32_t channel, Device_Key key, uint16_t address)
{
    if (channel != 1)
        return 0;
    if (key == Device_Key::Board_ID_Read)
        return Family_70_Board_ID_Byte(address);
    // The head has one route.
    return key == Device_Key::Route_1_Memory_Read ? Family_70_Read_Amp_Interface_Register(Byte_Of(address, 0)) : 0;
}

std::optional<uint8_t> Read_Amp_Interface_Register(int32_t channel, Device_Key key, uint16_t address)
{
    if (Tester_Family == Family_70)
        return Read_Test_Head_Register(channel, key, address);
    if (Tester_Family == Family_120)
        return Family_120_Read_Amp_Interface_Byte(channel, address);
    if (!Has_Amp_Port())
        return 0;

    switch (Link_Of(channel)) {
    case Link::Bus:
        return Read_I2C_Accessory(key, address);
    case Link::Port:
        return Tester_Vendor_Read_Byte(
            {Port_Read_Request, Port_Word(Byte_Of(address, 0), 0), Port_Word(static_cast<uint8_t>(key), 0)});
    default:
        return Floating_Bus;
    }
}

bool Write_Amp_Interface_Register(int32_t channel, Device_Key key, uint16_t address, uint8_t value)
{
    const auto device = static_cast<uint8_t>(key);
    switch (Has_Amp_Port() ? Link_Of(channel) : Link::None) {
    case Link::Bus:
        return Write_I2C_Accessory(key, address, value);
    case Link::Port:
        return Tester_Vendor_Write(
            {Port_Write_Request, Port_Word(Byte_Of(address, 0), value), Port_Word(device, device)});
    default:
        return true;
    }
}

std::optional<uint8_t> Read_Route_Status_Bits(int32_t channel, uint8_t mask)
{
    const std::optional<uint8_t> status = Read_Amp_Interface_Register(channel, Device_Key::Route_Status, 0);
    if (!status)
        return {};
    return *status & mask;
}

} // namespace

bool Family_Has_I2C_Amp_Path()
{
    return Family_Is(Family_48, Family_80, Family_90) || Is_Full_Size_Tester() ||
           (Tester_Family == Family_45 && Tester_Version_Byte == 1);
}

bool Has_Amp_Port()
{
    return Family_Has_I2C_Amp_Path() || Tester_Family == Family_45;
}

void Write_Amp_Interface_Control(int32_t channel)
{
    if (Is_I2C_Family())
        Tester_Vendor_Write({Port_Write_Request, 0, static_cast<uint16_t>(channel)});
    else if (Tester_Family == Family_70)
        Family_70_Write_Amp_Interface_Control(static_cast<uint8_t>(channel));
}

std::optional<uint8_t> Read_Amp_Interface_Byte(int32_t channel, Device_Key key, uint16_t address)
{
    const std::optional<uint8_t> value = Read_Amp_Interface_Register(channel, key, address);
    Write_Amp_Interface_Control(channel);
    return value;
}

bool Write_Amp_Interface_Byte(int32_t channel, Device_Key key, uint16_t address, uint8_t value)
{
    const bool written = Write_Amp_Interface_Register(channel, key, address, value);
    Write_Amp_Interface_Control(channel);
    return written;
}

std::optional<uint8_t> Amp_Interface_Status(int32_t channel, uint8_t mask)
{
    if (Is_I2C_Family() || (Tester_Family == Family_45 && channel != 2))
        return Read_Route_Status_Bits(channel, mask);
    return Default_Amp_Interface_Status;
}

std::optional<uint8_t> Amp_Interface_Flag(int32_t channel, uint8_t mask)
{
    if (Tester_Family == Family_70)
        return Family_70_Amp_Interface_Flag();
    return Has_Amp_Port() && channel == 1 ? Read_Route_Status_Bits(channel, mask) : 0;
}

std::optional<uint8_t> Read_Amp_Route_Output(int32_t channel)
{
    const bool readable = Tester_I2C_Bus_Present && Link_Of(channel) == Link::Bus;
    return readable ? Read_I2C_Accessory(Device_Key::Route_Output, 0) : 0;
}

} // namespace qmb
