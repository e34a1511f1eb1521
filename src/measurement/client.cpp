/*
 * Puts queries to the library's own control entry as a host would, and picks an amplifier gain or
 * range for a requested voltage. A query passes in an empty or preset record and returns it by
 * value. The two choosers walk their tables from the start and take the first entry that suffices.
 * They switch through helpers that look at the shared Output_Started flag, so a running output
 * keeps its gain.
 */
#include "measurement/client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "accessories/amplifiers/board_layout.h"
#include "accessories/amplifiers/external_200v.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "common/amplifier_state.h"
#include "common/run_state.h"
#include "platform/host.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

// Ascending, and paired by index with the scales: gain 50 at index 1 belongs to -5.0. The search
// in Choose_External_Gain depends on this order.
constexpr std::array<int32_t, 4> External_Gains{10, 50, 100, 200};
constexpr Gain_Scales Nominal_Scales{1.0, -5.0, -10.0, -20.0};

template <typename Record>
Record Query(Tester_IOCTL code, Record record = {})
{
    Client_IO_Control(code, &record);
    return record;
}

const External_Amplifier_Range& First_Route(const Accessory_Configuration_Record& accessories)
{
    return accessories.Ranges[0][0];
}

// With the output running, the answer is whether the wanted gain is already in force. A failure
// counts only when an external amplifier is present.
bool Switch_External_Gain(int32_t gain)
{
    const bool selected = Output_Started ? gain == External_Amp_Gain : Select_External_Amp_Gain(gain);
    return selected || !External_200_V_Amp_Present;
}

bool Switch_Internal_Range(int32_t index)
{
    if (Output_Started)
        return index == std::max(Current_Amp_Range_Index, Tester_Drive_Range);
    return Select_Internal_Amp_Range(index) == Error::None;
}

void Show_Voltage_Too_High(double highest_scale)
{
    constexpr double Nominal_Drive_Volts = 10.0;
    std::array<char, 1000> text{};
    std::snprintf(text.data(), text.size(),
                  "Requested Voltage too High - Reduce to a magnitude of %-6.4f Volts or less",
                  std::abs(highest_scale * Nominal_Drive_Volts));
    platform::Show_Message(text.data(), "DC Voltage Error", platform::Icon::None);
}

} // namespace

void Client_IO_Control(Tester_IOCTL code, void* record)
{
    Count_Tester_Devices();
    External_Tester_IO_Control(code, record);
}

Drive_Info_Record Client_Get_Drive_Info()
{
    return Query<Drive_Info_Record>(Tester_IOCTL_Drive_Info);
}

Sense_Info_Record Client_Get_Sense_Info()
{
    return Query<Sense_Info_Record>(Tester_IOCTL_Sense_Info);
}

Clock_Info_Record Client_Get_Clock_Info()
{
    return Query(Tester_IOCTL_Clock_Info, Clock_Info_Record{.Requested_Period = 0.00001});
}

Accessory_Configuration_Record Client_Get_Accessory_Configuration()
{
    return Query<Accessory_Configuration_Record>(Tester_IOCTL_Accessory_Configuration);
}

Gain_Scales Compute_External_Gain_Scales(const Accessory_Configuration_Record& accessories)
{
    if (First_Route(accessories).Kind != Range_Kind::Switched_Gain_Slow || Output_Started)
        return Nominal_Scales;
    Gain_Scales scales{};
    for (size_t k = 0; k < scales.size(); ++k) {
        // The configuration is read again after each selection, because its gain follows the one
        // selected.
        Select_External_Amp_Gain(External_Gains[k]);
        scales[k] = From_Thousandths(First_Route(Client_Get_Accessory_Configuration()).Gain);
    }
    return scales;
}

Range_Choice Choose_External_Gain(double volts, const Gain_Scales& scales, const Drive_Info_Record& drive,
                                  Accessory_Configuration_Record& accessories)
{
    for (size_t k = 0; k < scales.size(); ++k) {
        // With a drive full scale of 10000 mV and the nominal scales, 60 V would need 12 V of
        // drive at gain 50 and is passed on to gain 100, where 6 V will do. Exactly 50 V still
        // fits gain 50.
        if (std::abs(volts / scales[k]) <= std::abs(From_Thousandths(drive.Level.Full_Scale_mV))) {
            const bool switched = Switch_External_Gain(External_Gains[k]);
            accessories = Client_Get_Accessory_Configuration();
            return switched ? Range_Choice::Selected : Range_Choice::Switch_Failed;
        }
    }
    Show_Voltage_Too_High(scales.back());
    return Range_Choice::Voltage_Too_High;
}

double Internal_Range::Scale() const
{
    return From_Thousandths(Amp_Range(index).Gain);
}

Internal_Range Select_Internal_Range_For_Voltage(double volts)
{
    // Without a tester the answer is index 0 with no failure, and no box appears.
    if (Count_Tester_Devices() == 0)
        return {};
    const auto count =
        static_cast<int32_t>(std::min<uint32_t>(Amplifier_Range_Table.Range_Count, Max_Amplifier_Ranges));
    // The first match wins, so the table has to rise in voltage. The comparison is strict: a limit
    // of 100000 mV does not serve 100 V.
    for (int32_t index = 0; index < count; ++index)
        if (std::abs(From_Thousandths(Amp_Range(index).Voltage_Limit)) > std::abs(volts))
            return {.index = index, .switch_failed = !Switch_Internal_Range(index)};
    platform::Show_Message("Voltage + Bias exceed capabilities of the tester", "Internal Amplifier Selection",
                           platform::Icon::None);
    return {};
}

} // namespace qmb
