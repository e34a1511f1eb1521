/*
 * Answers for the amplifier interfaces of two tester families. For family 70 the flag and the
 * identity depend on the status that Service_Test_Head returns, and registers go over vendor
 * requests; family 120 needs no transfer, since its identity is a constant. One helper serves both
 * identities byte by byte.
 */
#include "tester/built_in_amp_interfaces.h"

#include <array>

#include "common/bytes.h"
#include "tester/test_head.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

enum Request : uint8_t { Family_70_Write_Control = 0x27, Family_70_Read_Register = 0x28 };

constexpr uint8_t Route_Fault_Flag = 1;

/// Class, type, three revision numbers and the largest voltage.
using Board_Identity = std::array<uint32_t, 6>;
constexpr Board_Identity Family_70_Identity{2000, 2100, 1, 0, 1, 4000};
constexpr Board_Identity Family_120_Identity{1000, 1300, 1, 1, 2, 10};

uint8_t Identity_Byte(const Board_Identity& identity, uint32_t offset)
{
    // The offsets cover 24 bytes, the low byte of each word first: offset 5 is byte 1 of word 1,
    // so family 70's 2100 (0x0834) gives 0x08.
    constexpr uint32_t word_bytes = sizeof(Board_Identity::value_type);
    return offset < sizeof identity ? Byte_Of(identity[offset / word_bytes], offset % word_bytes) : Floating_Bus;
}

} // namespace

std::optional<uint8_t> Family_70_Amp_Interface_Flag()
{
    const Test_Head_Status head = Service_Test_Head();
    if (!head.was_read)
        return {};
    return head.answers && !head.amp_interface_flag ? Route_Fault_Flag : 0;
}

std::optional<uint8_t> Family_70_Board_ID_Byte(uint32_t offset)
{
    const Test_Head_Status head = Service_Test_Head();
    if (!head.was_read)
        return {};
    return head.answers ? Identity_Byte(Family_70_Identity, offset) : Floating_Bus;
}

std::optional<uint8_t> Family_70_Read_Amp_Interface_Register(uint8_t index)
{
    // Index and answer both cross the link with their bits in mirrored order, so index 0x01 is
    // sent as 0x80.
    const auto mirrored = [](uint8_t byte) { return static_cast<uint8_t>(Reverse_Bits_In_Bytes(byte)); };
    const std::optional<uint8_t> answer = Tester_Vendor_Read_Byte({Family_70_Read_Register, mirrored(index), 1});
    if (!answer)
        return {};
    return mirrored(*answer);
}

void Family_70_Write_Amp_Interface_Control(uint8_t value)
{
    Tester_Vendor_Write({.request = Family_70_Write_Control, .index = value});
}

uint8_t Family_120_Read_Amp_Interface_Byte(int32_t channel, uint32_t offset)
{
    return channel == 1 ? Identity_Byte(Family_120_Identity, offset) : Floating_Bus;
}

} // namespace qmb
