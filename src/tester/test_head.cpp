#include "tester/test_head.h"

#include <array>

#include "tester/usb_link.h"

namespace qmb {
namespace {

enum Request : uint8_t { Read_Head_Status = 0xC1, Configure_Head = 0xC3 };

/// Sent before a configuration, so that the head sees a change.
constexpr uint16_t Neutral_Configuration = 5;

} // namespace

Test_Head_Status Read_Test_Head_Status()
{
    std::array<uint8_t, 5> reply{};
    if (!Tester_Vendor_Read({Read_Head_Status}, reply))
        return {};
    const uint8_t flags = reply[4];
    return {
        .was_read = true,
        .answers = (flags & 0x01) != 0,
        .not_in_virtual_ground = (flags & 0x02) != 0,
        .reduced_scale = (flags & 0x04) != 0,
        .amp_interface_flag = (flags & 0x08) != 0,
        .wants_configuration = (flags & 0x80) != 0,
        .configuration = static_cast<uint8_t>(reply[2] & 0x07),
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
