// A DC bias given in volts: finds the amplifier and the range for it, and sends the request that a host would.
#include <cmath>
#include <optional>

#include "QMB_USB_Driver.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "common/conversions.h"
#include "common/export_guard.h"
#include "common/run_state.h"
#include "measurement/client.h"
#include "measurement/output.h"
#include "platform/host.h"

namespace qmb {
namespace {

constexpr const char* General_Failure = "DC Bias Error";

struct Bias_Path {
    int32_t amplifier_mode;
    double scale; ///< Volts at the sample per volt of drive.
};

std::nullopt_t Refuse(const char* reason)
{
    platform::Show_Message(reason, "DC Bias", platform::Icon::None);
    return std::nullopt;
}

std::optional<Bias_Path> Internal_Path(double volts)
{
    const Internal_Range range = Select_Internal_Range_For_Voltage(volts);
    if (range.switch_failed)
        return Refuse(General_Failure);
    return Bias_Path{range.index != 0 ? Internal_Amplifier_Mode : 0, range.Scale()};
}

std::optional<Bias_Path> High_Voltage_Path(double volts, int32_t channel,
                                           const Accessory_Configuration_Record& accessories)
{
    constexpr double Highest_Plausible_Limit = 30000; // A blank memory reads as more.
    constexpr int32_t Mode_Before_First_Route = 5;

    const auto& [first, second] = accessories.Boards;
    if (second.Present == 0 && (first.Present == 0 || channel == 1))
        return Refuse("HVI Not Found");
    if (!Is_Route_Number(channel))
        return Refuse("Unknown HV Channel Specified");

    const External_Amplifier_Range& range = accessories.Ranges[0][channel - 1];
    const double limit = std::abs(static_cast<double>(range.Limit_Volts));
    if (limit > Highest_Plausible_Limit)
        return Refuse("High Voltage Amp. not available on selected channel\r\nSelect another channel");
    if (std::abs(volts) > limit)
        return Refuse("Ordered Voltage Exceeds Amplifier Capability");
    return Bias_Path{Mode_Before_First_Route + channel, From_Thousandths(range.Gain)};
}

std::optional<Bias_Path> Choose_Path(double volts, bool high_voltage, int32_t channel, const Drive_Info_Record& drive)
{
    Accessory_Configuration_Record accessories = Client_Get_Accessory_Configuration();
    const Gain_Scales scales = Compute_External_Gain_Scales(accessories);
    if (!high_voltage)
        return Internal_Path(volts);

    if (Is_Route_Number(channel)) {
        const Range_Choice choice = Choose_External_Gain(volts, scales, drive, accessories);
        if (choice == Range_Choice::Voltage_Too_High)
            return std::nullopt;
        if (choice == Range_Choice::Switch_Failed)
            return Refuse(General_Failure);
    }
    return High_Voltage_Path(volts, channel, accessories);
}

bool Send_Bias(double volts, const Bias_Path& path, int32_t route, const Converter_Range& output)
{
    const double drive_volts = volts / path.scale;
    if (!std::isfinite(drive_volts))
        return false;
    DC_Bias_Request request{
        .Common = {.Reference_Value = 4700,
                   .Amplification_Level = 2,
                   .Auto_Amplification = 1,
                   .Compensation = 1,
                   .Drive_Switch = 1,
                   .Return_Switch = 1,
                   .Voltage_Scale = Convert_Fraction_To_DAC_Counts(1.0, output.Bits),
                   .Amplifier_Mode = path.amplifier_mode,
                   .HV_Channel = 1,
                   .HV_Route = route,
                   .Task_Code = Task::DC_Bias},
        .DC_Level = Convert_Volts_To_DAC_Counts(drive_volts, From_Thousandths(output.Full_Scale_mV), output.Bits),
    };
    Client_IO_Control(Tester_IOCTL_DC_Bias, &request);
    return request.Common.Error_Code == Error::None;
}

bool Start_Bias_In_Volts(double volts, bool high_voltage, int32_t channel)
{
    // Choosing a range would multiply the voltage that is on the sample now.
    if (Output_May_Be_Running()) {
        Refuse(General_Failure);
        return false;
    }
    const Drive_Info_Record drive = Client_Get_Drive_Info();
    const Sense_Info_Record output = Client_Get_Sense_Info();
    Client_Get_Clock_Info();

    const std::optional<Bias_Path> path = Choose_Path(volts, high_voltage, channel, drive);
    if (!path)
        return false;
    const bool started = Send_Bias(volts, *path, channel, output.Level);
    if (!started)
        Refuse(General_Failure);
    return started;
}

} // namespace
} // namespace qmb

bool QMB_CALL Run_DCBias(double volts, uint8_t use_high_voltage, int32_t channel)
{
    return qmb::Guarded(false, [=] { return qmb::Start_Bias_In_Volts(volts, use_high_voltage != 0, channel); });
}
