// The digital inputs and outputs of the VSTIK testers, which their USB controller serves itself.
#include "QMB_USB_Driver.h"
#include "common/export_guard.h"
#include "tester/usb_link.h"

using namespace qmb;

namespace {

constexpr uint8_t Write_First_Register = 0x2B;
constexpr uint8_t Write_Second_Register = 0x2C;
constexpr uint8_t Read_Inputs = 0x2D;

} // namespace

uint32_t QMB_CALL VSTIK_Read_From_DIO(uint32_t* inputs)
{
    if (inputs != nullptr)
        Guarded([&] { *inputs = Tester_Vendor_Read_Byte({Read_Inputs}).value_or(0); });
    return 0;
}

uint32_t QMB_CALL VSTIK_Write_To_DIO(uint32_t request, uint32_t value)
{
    if (request != Write_First_Register && request != Write_Second_Register)
        return 0;
    return Guarded(false, [&] {
        return Tester_Vendor_Write({static_cast<uint8_t>(request), static_cast<uint16_t>(value)});
    });
}
