// The coded entry, through which the host runs measurements and asks for the tester's parameters.
#include <algorithm>

#include "QMB_USB_Driver.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "accessories/amplifiers/task_preparation.h"
#include "common/amplifier_state.h"
#include "common/drive_offset.h"
#include "common/run_state.h"
#include "common/stop_window.h"
#include "measurement/accessory_configuration.h"
#include "measurement/dc_bias.h"
#include "measurement/output.h"
#include "measurement/request_guard.h"
#include "measurement/task_setup.h"
#include "measurement/tasks.h"
#include "measurement/tester_info.h"
#include "measurement/waveform.h"
#include "platform/host.h"
#include "tester/commands.h"
#include "tester/models.h"
#include "tester/oscilloscope.h"

namespace qmb {
namespace {

enum Entry_Result : int32_t { Unknown_Code = -2, No_Block = -1, Not_Run = 0, Done = 1 };

/// The host's block, as whichever record its code makes of it.
struct Block {
    void* address;

    template <typename Record>
    [[nodiscard]] Record& As() const
    {
        return *static_cast<Record*>(address);
    }

    [[nodiscard]] int32_t Address_As_Result() const
    {
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
    }
};

Error::Code Check_Hardware_State(const Tester_Request_Block& request)
{
    if (HV_Interface_Detected && request.Amplifier_Mode <= Internal_Amplifier_Mode)
        return Error::High_Voltage_Mode_Required;
    // The offset of the other families goes with their range packet, so their set-ups choose it.
    if (!Family_Is(Family_48, Family_101, Family_102, Family_103))
        Select_Drive_Offset(request.Amplification_Level);
    return Ramp_Offset_Excessive && Drive_Offset_Compensation ? Error::Ramp_Offset_Excessive : Error::None;
}

/// A code that fails leaves its failure in the request. One that passes leaves the request's Error_Code as it was.
bool Passes(Tester_Request_Block& request, Error::Code failure)
{
    if (failure != Error::None)
        request.Error_Code = failure;
    return failure == Error::None;
}

bool Passes_Pre_Check(Block block)
{
    auto& request = block.As<Tester_Request_Block>();
    return Passes(request, Check_Hardware_State(request));
}

int32_t Route_Auxiliary(Block block)
{
    auto& request = block.As<Tester_Request_Block>();
    return Passes(request, Run_Amplifier_Route_Control(request)) ? Done : Not_Run;
}

/// The stop window that the task's first wait opens stays up through all its runs.
template <typename Request>
int32_t Measure(Block block, void (&task)(Request&), const char* stop_label)
{
    if (!Passes_Pre_Check(block))
        return Done;
    if (Output_Active)
        return Not_Run;
    Stop_Window::Set_Label(stop_label);
    Run_Guarded(&block.As<Request>(), task);
    Stop_Window::Close_If_Open();
    return Done;
}

template <typename Request, typename Result>
int32_t Put_Out(Block block, Result (&task)(Request&), bool may_replace)
{
    if (!Passes_Pre_Check(block))
        return Done;
    if (Output_Active && !may_replace)
        return Not_Run;
    Output_Active = true;
    Run_Guarded(&block.As<Request>(), task);
    return Done;
}

template <typename Record>
int32_t Inform(Block block, void (&fill)(Record&))
{
    fill(block.As<Record>());
    return Done;
}

int32_t Reset_Tester()
{
    if (Output_Active)
        return Not_Run;
    Reset_Tester_Device();
    Last_Amplification_Level = Default_Amplification_Level;
    return Done;
}

int32_t Pause(const Sleep_Request& request)
{
    if (Output_Active)
        return Not_Run;
    platform::Sleep(std::chrono::milliseconds{std::max(request.Milliseconds, 0)});
    return Done;
}

int32_t Decline(Block block, const char* warning)
{
    platform::Show_Message(warning, nullptr, platform::Icon::Warning);
    return block.Address_As_Result();
}

int32_t Dispatch(uint32_t code, Block block)
{
    constexpr const char* Hysteresis_Label = "Stop Hysteresis Measurement?";

    switch (code) {
    case Tester_IOCTL_Hysteresis:
        return Measure(block, Execute_Hysteresis_Task, Hysteresis_Label);
    case Tester_IOCTL_Multipass_Hysteresis:
        return Measure(block, Execute_Multipass_Hysteresis_Task, Hysteresis_Label);
    case Tester_IOCTL_Pulse:
        return Measure(block, Execute_Pulse_Task, "Stop Pulse Measurement?");
    case Tester_IOCTL_Leakage:
        return Measure(block, Execute_Leakage_Task, "Stop Leakage Measurement?");
    case Tester_IOCTL_CV:
        return Measure(block, Execute_CV_Task, "Stop C/V Measurement?");

    case Tester_IOCTL_DC_Bias:
        return Put_Out(block, Execute_DC_Bias_Task, false);
    case Tester_IOCTL_Waveform:
        return Put_Out(block, Execute_Waveform_Task, Waveform_Continuous);
    case Tester_IOCTL_Cancel:
        return Cancel_LRN_Waveform_or_Bias();

    case Tester_IOCTL_Drive_Info:
        return Inform(block, Get_Tester_Drive_Info);
    case Tester_IOCTL_Sense_Info:
        return Inform(block, Get_Tester_Sense_Info);
    case Tester_IOCTL_Auxiliary_Info:
        return Inform(block, Get_Tester_Auxiliary_Info);
    case Tester_IOCTL_ADC_Info:
        return Inform(block, Get_Tester_ADC_Info);
    case Tester_IOCTL_Tester_Description:
        return Inform(block, Get_Tester_Description);
    case Tester_IOCTL_Clock_Info:
        return Inform(block, Get_Tester_Clock_Info);
    case Tester_IOCTL_Accessory_Configuration:
        return Inform(block, Get_Accessory_Configuration);

    case Tester_IOCTL_Reset_Tester:
        return Reset_Tester();
    case Tester_IOCTL_Sleep:
        return Pause(block.As<Sleep_Request>());
    case Tester_IOCTL_Amplifier_Route_Control:
        return Route_Auxiliary(block);
    case Tester_IOCTL_Write_Accessory:
        return Decline(block, "Orvian has attempted to write directly to Accessory.  Failed");
    case Tester_IOCTL_Read_Accessory:
        return Decline(block, "Orvian has attempted to read directly to Accessory.  Failed");

    case Tester_IOCTL_Start_Oscilloscope:
        return Start_OSC_Capture(block.As<Oscilloscope_Capture>().Period,
                                 block.As<Oscilloscope_Capture>().Sample_Count);
    case Tester_IOCTL_Transfer_Oscilloscope_Data:
        return Transfer_OSC_Data(block.As<Oscilloscope_Transfer>());
    case Tester_IOCTL_Oscilloscope_Ready:
        block.As<Oscilloscope_State>().Ready = Is_OSC_Ready();
        return block.Address_As_Result();
    case Tester_IOCTL_Stop_Oscilloscope:
        return Stop_OSC_Capture();

    default:
        return Unknown_Code;
    }
}

} // namespace
} // namespace qmb

using namespace qmb;

int32_t QMB_CALL External_Tester_IO_Control(uint32_t code, void* block)
{
    if (block == nullptr)
        return No_Block;
    Minimum_Level_Imposed = false;
    return Guarded(Not_Run, [&] { return Dispatch(code, {block}); });
}

bool QMB_CALL Execute_LRN_Hysteresis_Test(Hysteresis_Request* request)
{
    return Run_Guarded(request, Execute_Hysteresis_Task);
}

int32_t QMB_CALL Run_Hysteresis()
{
    return 0;
}
