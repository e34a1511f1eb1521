/*
 * Reaches the amplifier interface in the way each tester family needs. Registers of families 45
 * and 70 travel as vendor requests, with bits mirrored where the bus demands it, while the board
 * identities of families 70 and 120 are answered from constants. A failed register read counts as
 * 0.
 */
#include "tester/amp_interface.h"

#include <array>

#include "common/bytes.h"
#include "tester/test_head.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

enum Request : uint8_t {
    Family_45_Write_Register = 0x25,
    Family_45_Read_Register = 0x26,
    Family_70_Write_Control = 0x27,
    Family_70_Read_Register = 0x28,
};

/// These testers have one amplifier channel.
constexpr int32_t Own_Channel = 1;
constexpr uint8_t Status_Address = 20;
/// The second channel's range memory, which family 70 lacks.
constexpr uint8_t Absent_Range_Address = 19;
/// What an address reads at which nothing drives the bus.
constexpr uint8_t Floating_Bus = 0xFF;

/// Class, type, three revision numbers and the largest voltage.
using Board_Identity = std::array<uint32_t, 6>;
constexpr Board_Identity Family_70_Identity{2000, 2100, 1, 0, 1, 4000};
constexpr Board_Identity Family_120_Identity{1000, 1300, 1, 1, 2, 10};

// The identity reads as 24 consecutive bytes: offset 5 is byte 1 of the type, and from offset 24
// on the bus floats.
uint8_t Identity_Byte(const Board_Identity& identity, uint32_t offset)
{
    return offset < sizeof identity ? Byte_Of(identity[offset / 4], offset % 4) : Floating_Bus;
}

/// Two bytes as they go onto a mirrored bus.
uint16_t Bus_Word(uint8_t high, uint8_t low)
{
    // Address 20 with a low byte of 0 makes 0x1400 before the mirroring.
    return Reverse_Bits_In_Bytes(high << 8 | low);
}

} // namespace

uint8_t Family_45_Read_Amp_Interface_Register(int32_t channel, uint8_t address, uint8_t index, uint8_t mask)
{
    // This 0xFF is returned without the mask, so callers must rule out other channels themselves
    // if set bits would mislead them.
    if (channel != Own_Channel)
        return Floating_Bus;
    const Vendor_Request request{Family_45_Read_Register, Bus_Word(index, 0), Bus_Word(address, 0)};
    return Tester_Vendor_Read_Byte(request).value_or(0) & mask;
}

void Family_45_Write_Amp_Interface_Register(int32_t channel, uint8_t value, uint8_t address, uint8_t index,
                                            uint8_t byte)
{
    if (channel == Own_Channel)
        Tester_Vendor_Write({Family_45_Write_Register, Bus_Word(index, byte), Bus_Word(address, value)});
}

uint8_t Family_45_Amp_Interface_Status(int32_t channel)
{
    return channel == 2 ? Default_Amp_Interface_Status
                        : Family_45_Read_Amp_Interface_Register(channel, Status_Address, 0, Amp_Interface_Status_Mask);
}

uint8_t Family_45_Amp_Interface_Flag(int32_t channel)
{
    // Another channel gives 0 here, because the read's 0xFF would pass for a set flag.
    return channel == Own_Channel
               ? Family_45_Read_Amp_Interface_Register(channel, Status_Address, 0, Amp_Interface_Flag_Bit)
               : 0;
}

uint8_t Family_70_Amp_Interface_Flag()
{
    const Test_Head_Status head = Service_Test_Head();
    // The head reports the flag inverted. A head that does not answer gives 0, not a set flag.
    return head.answers && !head.amp_interface_flag ? Amp_Interface_Flag_Bit : 0;
}

uint8_t Family_70_Board_ID_Byte(uint32_t offset)
{
    return Service_Test_Head().answers ? Identity_Byte(Family_70_Identity, offset) : Floating_Bus;
}

uint8_t Family_70_Read_Amp_Interface_Register(int32_t channel, uint8_t address, uint8_t index, uint8_t mask)
{
    if (channel != Own_Channel || address == Absent_Range_Address)
        return 0;
    // The address is not sent; it only serves the check above.
    const Vendor_Request request{Family_70_Read_Register, Bus_Word(0, index), 1};
    // The answer arrives mirrored and must be turned before the mask applies.
    return Reverse_Bits_In_Bytes(Tester_Vendor_Read_Byte(request).value_or(0)) & mask;
}

void Family_70_Write_Amp_Interface_Control(uint8_t value)
{
    // Unlike the register index, the value goes out unmirrored.
    Tester_Vendor_Write({.request = Family_70_Write_Control, .index = value});
}

uint8_t Family_120_Read_Amp_Interface_Byte(int32_t channel, uint32_t offset)
{
    return channel == Own_Channel ? Identity_Byte(Family_120_Identity, offset) : Floating_Bus;
}

} // namespace qmb
