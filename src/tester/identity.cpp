// What the host can ask about the selected tester and about the library.
#include "QMB_USB_Driver.h"
#include "common/export_guard.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/models.h"
#include "tester/usb_link.h"

using namespace qmb;

bool QMB_CALL Are_You_There_Little_External_Tester()
{
    return Output_Active || Guarded(false, [] { return Tester_Present(Current_Tester_Index); });
}

int32_t QMB_CALL What_Is_Tester_ID()
{
    return Tester_Product_ID(Current_Tester_Index);
}

int32_t QMB_CALL Get_HW_Driver_Version()
{
    return Driver_Version;
}

bool QMB_CALL Get_USB_Status()
{
    static constexpr Vendor_Request Read_Link_Status{0x25};
    static constexpr uint8_t Link_Good = 0x20;
    return Guarded(false, [] {
        return Selected_Capabilities().Family == Family_133 && Tester_Vendor_Read_Byte(Read_Link_Status) == Link_Good;
    });
}

int32_t QMB_CALL Serial_Number_By_Index()
{
    return 0;
}
