/*
 * Keeps the next task's header and the compensation DACs in step with the selected tester.
 * Allocate_Task_Buffers has to come first after a selection: it empties the stream and the header
 * and notes whose DAC defaults apply. The set-ups then write into Next_Task_Header and mark it as
 * changed, while the DAC settings are also written to the tester at once.
 */
#include "measurement/task_setup.h"

#include <algorithm>
#include <span>

#include "common/bytes.h"
#include "common/run_state.h"
#include "measurement/task_stream.h"
#include "tester/calibration.h"
#include "tester/commands.h"
#include "tester/config_words.h"
#include "tester/dispatch.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

/// The default tables of the selected tester's normal record, which also serve its fast mode.
const Tester_Capability_Record* Default_Source = nullptr;
const Load_State Default_Source_State{Default_Source};

int32_t Entry_For_Level(std::span<const int32_t> table, int32_t level)
{
    // A level past either end takes the nearest entry: in a table of 5, level 9 gives entry 4 and
    // -1 gives entry 0. The table must not be empty.
    return table[std::clamp(level, 0, static_cast<int32_t>(table.size()) - 1)];
}

} // namespace

void Allocate_Task_Buffers()
{
    Clear_Waveform_Mode();
    Charge_Polarity = 1;
    Task_Stream.clear();
    Task_Stream.reserve(Task_Stream_Bytes);
    Task_Stream_Layout = {};
    Next_Task_Header = {};
    // Until this is set, the load below does nothing. The header must be cleared earlier still, or
    // the DAC settings stored in it would be lost.
    Default_Source = &Selected_Capabilities();

    // Should this fail, the first task's header still carries the settings.
    Load_Compensation_DAC_Defaults(Last_Amplification_Level);
    Recall_Calibration();
    Forget_Config_Words();
}

bool Task_Buffers_Allocated()
{
    return Default_Source != nullptr;
}

Header_Setup Run_Task_Header_Setup(Tester_Request_Block& request, const Run_Shape& run)
{
    // Set before the set-up runs, so that even after a failed one the next header does not claim
    // an unchanged setup.
    Task_Setup_Pending = true;
    return Setup_Task_Header(request, run, Next_Task_Header);
}

Error::Code Run_Task_Options_Setup(Tester_Request_Block& request, int32_t header_mode)
{
    Task_Setup_Pending = true;
    return Setup_Task_Options(request, Next_Task_Header, header_mode != 0);
}

std::optional<Header_Setup> Run_Task_Range_Config(Tester_Request_Block& request)
{
    Task_Setup_Pending = true;
    return Setup_Range_Config(request, Next_Task_Header);
}

Error::Code Set_Compensation_DAC_1(int32_t value)
{
    const int32_t code = value ^ Selected_Capabilities().Compensation_DAC_1.XOR;
    Compensation_DAC_1_Value = value;
    Store_LE<3>(Next_Task_Header.compensation_dac_1, 0, code);
    return Write_Compensation_DAC_1(code) ? Error::None : Error::Download_Failed;
}

Error::Code Set_Compensation_DAC_2(int32_t value)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    Compensation_DAC_2_Value = value;
    // A model without this DAC only remembers the value, and that counts as success.
    if (tester.Has_Compensation_DAC_2 == 0)
        return Error::None;
    Store_LE<3>(Next_Task_Header.compensation_dac_2, 0, value);
    return Write_Compensation_DAC_2(value ^ tester.Compensation_DAC_2.XOR) ? Error::None : Error::Download_Failed;
}

Error::Code Load_Compensation_DAC_Defaults(int32_t level)
{
    if (!Task_Buffers_Allocated())
        return Error::None;
    // The second DAC is set even when the first one fails; if both fail, the first failure is
    // returned.
    const Error::Code fine =
        Set_Compensation_DAC_1(Entry_For_Level(Default_Source->Compensation_DAC_1_Defaults, level));
    const Error::Code coarse =
        Set_Compensation_DAC_2(Entry_For_Level(Default_Source->Compensation_DAC_2_Defaults, level));
    return fine != Error::None ? fine : coarse;
}

} // namespace qmb
