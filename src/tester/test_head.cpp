#include "tester/test_head.h"

#include <array>

#include "tester/usb_link.h"

namespace qmb {
namespace {

enum Request : uint8_t { Read_Head_Status = 0xC1, Configure_Head = 0xC3 };

/// Sent before a configuration, so that the head sees a change.
constexpr uint16_t Neutral_Configuration = 5;

/// The status reply: five bytes, the configuration that the head asks for in the low bits of one, its flags in another.
constexpr size_t Status_Bytes = 5;
namespace Status_Offset {
constexpr size_t Configuration = 2;
constexpr size_t Flags = 4;
} // namespace Status_Offset
constexpr uint8_t Configuration_Bits = 0x07;

enum Status_Flag : uint8_t {
    Answers = 0x01,
    Not_In_Virtual_Ground = 0x02,
    Reduced_Scale = 0x04,
    Amp_Interface = 0x08,
    Wants_Configuration = 0x80,
};

} // namespace

Test_Head_Status Read_Test_Head_Status()
{
    std::array<uint8_t, Status_Bytes> reply{};
    if (!Tester_Vendor_Read({Read_Head_Status}, reply))
        return {};
    const auto is_set = [flags = reply[Status_Offset::Flags]](Status_Flag flag) { return (flags & flag) != 0; };
    return {
        .was_read = true,
        .answers = is_set(Answers),
        .not_in_virtual_ground = is_set(Not_In_Virtual_Ground),
        .reduced_scale = is_set(Reduced_Scale),
        .amp_interface_flag = is_set(Amp_Interface),
        .wants_configuration = is_set(Wants_Configuration),
        .configuration = static_cast<uint8_t>(reply[Status_Offset::Configuration] & Configuration_Bits),
    };
}

Test_Head_Status Service_Test_Head()
{
    Test_Head_Status status = Read_Test_Head_Status();
    if (status.answers && status.wants_configuration && Family_70_Reconfigure_Enabled) {
        Tester_Vendor_Write({.request = Configure_Head, .index = Neutral_Configuration});
        Tester_Vendor_Write({.request = Configure_Head, .index = status.configuration});
        status = Read_Test_Head_Status();
        status.answers = true;
        Family_70_Reconfigure_Enabled = !status.wants_configuration;
    }
    return status;
}

} // namespace qmb
