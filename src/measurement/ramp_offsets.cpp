#include "measurement/ramp_offsets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gsl/util>
#include <utility>

#include "common/conversions.h"
#include "common/drive_offset.h"
#include "common/run_state.h"
#include "measurement/compensation.h"
#include "measurement/task_setup.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr double Excessive_Volts = 0.1;

Compensation_Outcome Rest_At_Level(int32_t level)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    // The level's own sense element, in case the family's set-up leaves the reference to the request.
    Tester_Request_Block request{.Reference_Value = tester.Sense_Elements[static_cast<size_t>(level)],
                                 .Amplification_Level = level,
                                 .Drive_Switch = 1,
                                 .Return_Switch = 1,
                                 .Voltage_Scale = 1,
                                 .Reference_Scale = tester.Reference_Scale,
                                 .Task_Code = Task::Hysteresis};
    const Header_Setup setup =
        Run_Task_Header_Setup(request, {.points = 100, .period = Family_Is(Family_80, Family_90) ? 50000 : 10000});
    if (setup.fault == Error::Download_Failed)
        return {Error::Download_Failed};
    return Run_Compensation_Loop(request, tester.Compensation_Start_Time);
}

double Mean_Drive_Volts(Const_Records points)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const Const_Records averaged = points.first(std::min<size_t>(points.size(), tester.Ramp_Offset_Points));

    int64_t sum = 0;
    for (const Result_Record& point : averaged)
        sum += point.Drive_Voltage;
    const int64_t scaled = sum / std::ssize(averaged) * std::abs(tester.Drive_Voltage_ADC.Full_Scale_mV) / 1000;
    return std::ldexp(static_cast<double>(scaled), 1 - tester.Drive_Voltage_ADC.Bits);
}

} // namespace

void Measure_Ramp_Offsets()
{
    const auto restore =
        gsl::finally([saved = std::exchange(Drive_Offset_Compensation, false)] { Drive_Offset_Compensation = saved; });
    Drive_Offset = 0;
    Ramp_Offset_Excessive = false;

    const Tester_Capability_Record& tester = Selected_Capabilities();
    const auto top = std::min(tester.Max_Amplification_Level, static_cast<int32_t>(Ramp_Offset_Table.size()) - 1);
    for (int32_t level = 0; level <= top; ++level) {
        // A stop ends only this level's runs: the other levels are measured all the same.
        const Compensation_Outcome outcome = Rest_At_Level(level);
        if (outcome.points.empty())
            continue;

        const double volts = Mean_Drive_Volts(outcome.points);
        Ramp_Offset_Table[level] =
            Truncate(std::ldexp(volts, tester.Drive.DAC_Bits - 1) / std::abs(tester.Drive.Full_Scale_mV) * 1000.0);
        if (std::abs(volts) > Excessive_Volts)
            Ramp_Offset_Excessive = true;
    }
    std::fill(Ramp_Offset_Table.begin() + top + 1, Ramp_Offset_Table.end(), Ramp_Offset_Table[top]);
}

} // namespace qmb
