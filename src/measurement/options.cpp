// The exports with which the host sets what every later measurement reads.
#include "QMB_USB_Driver.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "common/amplifier_state.h"
#include "common/export_guard.h"
#include "common/host_options.h"
#include "measurement/task_setup.h"
#include "measurement/tasks.h"

namespace qmb {
namespace {

void Take_Options_Over(const Evaluation_Booleans& options)
{
    Host_Options = options;
    // Nothing will trim the compensation from now on, so what it was last trimmed to must not stay.
    if (options.Raw_Values_Option != 0 || options.Skip_Compensation != 0)
        Load_Compensation_DAC_Defaults(0);
    if (options.PIC_Bypass != 0)
        Current_Amp_Range_Index = No_Amp_Range;
    else
        Idle_Internal_PIC_Amplifier();
}

} // namespace
} // namespace qmb

using namespace qmb;

uint8_t QMB_CALL Tester_Evaluation_Booleans(const Evaluation_Booleans* options)
{
    if (options == nullptr)
        return 0;
    Guarded([options] { Take_Options_Over(*options); });
    return options->Keep_Unclamped_Level;
}

bool QMB_CALL Enable_Drive_Offset_Compensate()
{
    Drive_Offset_Compensation = true;
    return true;
}

bool QMB_CALL Disable_Drive_Offset_Compensate()
{
    Drive_Offset_Compensation = false;
    return true;
}

int32_t QMB_CALL Enable_Sync_Output(uint8_t enable)
{
    Sync_Output_Mask = (enable ^ 1) - 1;
    return Sync_Output_Mask;
}

uint8_t QMB_CALL Set_Stop(uint8_t enable)
{
    Stop_Window_Enabled = enable != 0;
    return enable;
}

void QMB_CALL Pulse_is_Sync()
{
    Pulse_Sync = true;
}
