#include "measurement/hysteresis_common.h"

#include <algorithm>

#include "common/run_state.h"
#include "measurement/measured_task.h"
#include "measurement/tables.h"
#include "measurement/time_units.h"
#include "tester/models.h"

namespace qmb {

Error::Code Check_Hysteresis_Delay(const Hysteresis_Request& request)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    return Check_Delay(request.Delay_Period, request.Delay_Long_Unit, tester.Hysteresis_Delay,
                       tester.Hysteresis_Long_Delay);
}

Error::Code Check_Hysteresis_Points(const Hysteresis_Request& request)
{
    constexpr int32_t fewest_points = 5;
    const Sequencer_Clock clock = Clock_Of(Selected_Capabilities(), Fast_Clock_Selected);
    if (request.Point_Count < fewest_points)
        return Error::Hysteresis_Period_Too_Short;
    if (request.Point_Count > clock.max_points)
        return Error::Too_Many_Points;
    // A negative period passes here: the sweep then counts as longer than any task.
    if (request.Period_Per_Point == 0)
        return Error::Clock_Zero;
    if (request.Period_Per_Point / Ticks_Per_us * request.Point_Count > clock.limits.Max_Length_us)
        return Error::Clock_Too_Long;
    return Error::None;
}

void Build_Hysteresis_Drive_Words(const Hysteresis_Request& request, const Drive_Profile& profile,
                                  Drive_Converter& converter, Const_Table control, Table drive)
{
    const Word_Bits bits;
    const std::span<const int32_t> voltages(request.Point_Voltages, request.Point_Count);
    const int32_t offset = request.Common.Voltage_Offset;
    const uint32_t rest = converter.Convert(0, offset);
    const size_t tail = control.size() - Table_Tail_Words;

    // At rest before the points and while the last one is held; the points' words are driven below.
    const size_t lead_in = Table_Lead_In_Words;
    const size_t held = tail + Table_Hold_Words;
    const size_t points_end = std::max(tail, lead_in);
    for (size_t k = 0; k < std::min(lead_in, held); ++k)
        drive[k] = bits.Driven(control[k], rest);
    for (size_t k = points_end; k < held; ++k)
        drive[k] = bits.Driven(control[k], rest);
    for (size_t k = Table_Lead_In_Words; k < tail; ++k) {
        const int32_t voltage = profile.excited ? voltages[(k - Table_Lead_In_Words) / profile.words_per_point] : 0;
        const bool synchronised = k >= profile.sync_start && k < profile.sync_stop;
        drive[k] = bits.Driven(control[k], converter.Convert(voltage, offset)) | (synchronised ? bits.sync : 0);
    }
    // The table ends at 0 V.
    std::ranges::copy(control.subspan(tail + Table_Hold_Words), drive.subspan(tail + Table_Hold_Words).begin());
    Delay_Low_Bits(drive);
}

} // namespace qmb
