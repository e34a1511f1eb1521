#include "tester/waveform_mode.h"

#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/models.h"

namespace qmb {

void Switch_Waveform_Mode(bool fast)
{
    Fast_Waveform_Mode = fast;
    if (Previous_Fast_Mode != fast) {
        Previous_Fast_Mode = fast;
        Compensation_DAC_1_Value = 0;
        Compensation_DAC_2_Value = 0;
    }
}

void Choose_Waveform_Mode(int64_t length)
{
    const bool forced = Host_Options.Force_Fast_Mode != 0;
    Long_Acquisition = !forced && length > Long_Run_Length;
    Switch_Waveform_Mode(forced || length < Selected_Capabilities().Fast_Mode_Threshold);
}

} // namespace qmb
