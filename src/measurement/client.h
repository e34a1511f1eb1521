// The library as its own host: what Run_DCBias and Set_Points ask of the coded entry, and the ranges they choose.
#pragma once

#include <array>
#include <cstdint>

#include "QMB_USB_Driver.h"

namespace qmb {

/// Counts the testers afresh, as a host does, and runs a code on a record.
void Client_IO_Control(Tester_IOCTL code, void* record);

Drive_Info_Record Client_Get_Drive_Info();
Sense_Info_Record Client_Get_Sense_Info();
/// For the shortest of periods, so it selects the fast clock where there is one.
Clock_Info_Record Client_Get_Clock_Info();
Accessory_Configuration_Record Client_Get_Accessory_Configuration();

/// The records give voltages and gains in thousandths.
constexpr double From_Thousandths(int32_t value)
{
    return value / 1000.0;
}

constexpr bool Is_Route_Number(int32_t channel)
{
    return channel == 1 || channel == 2;
}

/// The output per volt of drive at each gain of the external 200 V amplifier, from the lowest gain up.
using Gain_Scales = std::array<double, 4>;

// None of the following switches a gain or a range under a running output, whose voltage that would multiply. A switch
// that is withheld counts as failed.

/// Leaves an amplifier whose scales have to be read at its highest gain.
Gain_Scales Compute_External_Gain_Scales(const Accessory_Configuration_Record& accessories);

enum class Range_Choice { Selected, Voltage_Too_High, Switch_Failed };

/// Selects the lowest gain that reaches a voltage, and shows a box when there is none. The board has a range record
/// for each gain, so `accessories` is read again.
Range_Choice Choose_External_Gain(double volts, const Gain_Scales& scales, const Drive_Info_Record& drive,
                                  Accessory_Configuration_Record& accessories);

struct Internal_Range {
    int32_t index = 0;
    bool switch_failed = false;

    [[nodiscard]] double Scale() const;
};

/// Selects the lowest range that exceeds a voltage. Without one it shows a box and answers with the tester's drive.
Internal_Range Select_Internal_Range_For_Voltage(double volts);

} // namespace qmb
