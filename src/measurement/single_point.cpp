// The single-point read: the steady current under a DC bias, at the level that suits it.
#include <algorithm>
#include <cstdlib>
#include <gsl/util>
#include <utility>

#include "accessories/amplifiers/task_preparation.h"
#include "common/run_state.h"
#include "measurement/dc_bias.h"
#include "measurement/output.h"
#include "measurement/request_guard.h"
#include "measurement/task_run.h"
#include "platform/host.h"
#include "tester/commands.h"

namespace qmb {
namespace {

constexpr int32_t Highest_Level = 7;
constexpr int Max_Series = 8;
constexpr int32_t Readings_Per_Point = 10;
/// 95 % of the converter's range; and the most that still fits after a step down to a level ten times as sensitive.
constexpr int64_t Largest_Reading = 124518;
constexpr int64_t Room_For_A_Step_Down = 12319;

/// The level at which the output was last started.
int32_t Single_Point_Level = 4;
const Load_State Single_Point_State{Single_Point_Level};

/// Readings at one level, until there are enough of them or one does not suit the level.
struct Series {
    int32_t accepted = 0;
    int32_t sum = 0;
    Error::Code status = Error::None;
    int32_t level_step = 0;

    [[nodiscard]] int32_t Mean() const { return accepted == 0 ? 0 : sum / accepted; }
};

Error::Code Take_Reading(const DC_Table& table, Result_Record& point)
{
    platform::Sleep(40ms);
    if (!Write_Tester_Config_Word(table.words.front()))
        return Error::Read_Back_Failed;
    const Read_Back_Request reading{Task::Single_Point, Const_Table(table.words).first(1), Fast_Clock_Selected};
    return Read_Back_Task_Data(reading, {&point, 1});
}

Series Read_Series(const DC_Table& table, int32_t level, Result_Record& point)
{
    platform::Sleep(1000ms);
    Series series;
    while (series.accepted < Readings_Per_Point && series.level_step == 0) {
        // A reading that fails is tried at the next level, as one over range is: only at the last does it end the read.
        series.status = Take_Reading(table, point);
        const int64_t magnitude = std::abs(int64_t{point.Charge});
        if (magnitude > Largest_Reading || series.status != Error::None) {
            series.level_step = 1;
        } else if (magnitude <= Room_For_A_Step_Down && level > 0) {
            series.level_step = -1;
        } else {
            series.sum += point.Charge;
            ++series.accepted;
        }
    }
    point.Charge = series.Mean();
    return series;
}

/// False when the output could not be started again at another level.
bool Read_At_Suitable_Level(DC_Bias_Request& request, DC_Table table, Result_Record& point)
{
    int32_t& level = request.Common.Amplification_Level;
    int32_t& outcome = request.Common.Error_Code;
    level = std::min(level, Highest_Level);

    Series series;
    for (int tried = 0; tried < Max_Series; ++tried) {
        if (request.Single_Point_Restart == 1 || level != Single_Point_Level) {
            table = Execute_DC_Bias_Task(request);
            if (outcome != Error::None)
                return false;
            Single_Point_Level = level;
            request.Single_Point_Restart = 0;
        }
        series = Read_Series(table, level, point);
        if (series.level_step == 0 || level + series.level_step > Highest_Level) {
            const bool nothing_fits = series.accepted == 0 && !Is_Hard(series.status);
            outcome = nothing_fits ? Error::Current_Too_High_At_Last_Level : series.status;
            return true;
        }
        level += series.level_step;
    }
    if (series.accepted == 0)
        outcome = Error::Too_Many_Amplification_Loops;
    else
        level -= series.level_step; // The mean stands, and belongs to the level at which it was read.
    return true;
}

/// False when it was refused, or the amplifier has a fault.
bool Read_Single_Point(DC_Bias_Request& request, Result_Record& point)
{
    Tester_Request_Block& common = request.Common;
    common.Task_Code = Task::Single_Point;
    DC_Table table;
    common.Error_Code = Begin_Output_Task(common);
    if (common.Error_Code == Error::None)
        common.Error_Code = Build_DC_Words(request, table);
    if (common.Error_Code == Error::None)
        table = Execute_DC_Bias_Task(request);
    if (common.Error_Code != Error::None)
        return false;

    // The bias stays on only after a good point. A current that is merely out of range leaves the amplifier in its
    // range, on which the host's next point counts. A failed point has its drive at rest before the amplifier is
    // asked for a fault.
    bool healthy = false;
    bool rested = false;
    const auto rest = [&] {
        if (!std::exchange(rested, true))
            Stop_Drive();
    };
    const auto make_safe = gsl::finally([&] {
        if (common.Error_Code != Error::None || !healthy)
            rest();
        if (!healthy || common.Error_Code == Error::Read_Back_Failed)
            Release_Amplifiers(common);
    });
    platform::Sleep(20ms);
    const bool read = Read_At_Suitable_Level(request, table, point);
    Single_Point_Level = common.Amplification_Level;
    if (common.Error_Code != Error::None)
        rest();
    if (read) {
        const Error::Code fault = Check_Amplifier_Fault_During_Task(common);
        if (fault != Error::None)
            common.Error_Code = fault;
        healthy = fault == Error::None;
    }
    return healthy;
}

} // namespace
} // namespace qmb

bool QMB_CALL Read_One_Point(DC_Bias_Request* request, Result_Record* point)
{
    bool completed = false;
    qmb::Run_Guarded(request, [&](DC_Bias_Request& given) {
        if (point == nullptr)
            given.Common.Error_Code = qmb::Error::Generic;
        else
            completed = qmb::Read_Single_Point(given, *point);
    });
    return !completed;
}
