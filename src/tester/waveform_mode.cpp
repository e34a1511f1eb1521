/*
 * Picks the signal path for a run from its length and the thresholds of the selected tester's
 * capability record.
 */
#include "tester/waveform_mode.h"

#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/models.h"

namespace qmb {

void Switch_Waveform_Mode(bool fast)
{
    Fast_Waveform_Mode = fast;
    // Compares with the mode last built, since Clear_Waveform_Mode resets only Fast_Waveform_Mode:
    // fast, clear, fast again keeps the compensation.
    if (Previous_Fast_Mode != fast) {
        Previous_Fast_Mode = fast;
        Compensation_DAC_1_Value = 0;
        Compensation_DAC_2_Value = 0;
    }
}

void Clear_Waveform_Mode()
{
    Fast_Waveform_Mode = false;
}

bool Is_Fast_Run(int32_t task_code, int64_t length)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const bool first_board = Tester_Family == Family_100;
    // Models outside Family_100 compare half the pulse length, so 3000 is tested as 1500.
    if (task_code == Task::Pulse)
        return (first_board ? length : length / 2) < tester.Fast_Pulse_Threshold;
    return length < tester.Fast_Mode_Threshold || (Host_Options.Force_Fast_Mode != 0 && !first_board);
}

void Choose_Waveform_Mode(int64_t length)
{
    const bool forced = Host_Options.Force_Fast_Mode != 0;
    Long_Acquisition = !forced && length > Long_Run_Length;
    Switch_Waveform_Mode(forced || length < Selected_Capabilities().Fast_Mode_Threshold);
}

} // namespace qmb
