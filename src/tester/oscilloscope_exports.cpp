// The oscilloscope of the small testers, for a host that does not go through the coded entry.
#include "QMB_USB_Driver.h"
#include "common/export_guard.h"
#include "tester/oscilloscope.h"

using namespace qmb;

bool QMB_CALL Start_Vantrel_Oscilloscope(int32_t period, uint32_t sample_count)
{
    return Guarded(false, [=] { return Start_OSC_Capture(period, sample_count); });
}

bool QMB_CALL Is_Vantrel_OSC_Ready()
{
    return Guarded(false, Is_OSC_Ready);
}

bool QMB_CALL Transfer_Vantrel_Oscilloscope_Data(Oscilloscope_Transfer* transfer)
{
    return transfer != nullptr && Guarded(false, [transfer] { return Transfer_OSC_Data(*transfer); });
}

bool QMB_CALL Stop_Vantrel_Oscilloscope()
{
    return Guarded(true, Stop_OSC_Capture);
}
