// What the hysteresis and its multi-pass variant do alike.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "measurement/drive_code.h"
#include "measurement/task_builders.h"

namespace qmb {

inline constexpr int32_t Table_Extra_Words = Table_Lead_In_Words + Table_Tail_Words;

Error::Code Check_Hysteresis_Delay(const Hysteresis_Request& request);
/// The number of points and their period, against the limits of the clock that is selected.
Error::Code Check_Hysteresis_Points(const Hysteresis_Request& request);

/// In 10 ns. The period counts as unsigned, so a negative one makes a sweep too long to run.
constexpr int64_t Sweep_Length(const Hysteresis_Request& request)
{
    return int64_t{request.Point_Count} * static_cast<uint32_t>(request.Period_Per_Point);
}

constexpr Run_Shape Sweep_Shape(const Hysteresis_Request& request)
{
    return {.points = request.Point_Count, .period = request.Period_Per_Point};
}

/// How the request's voltages are laid on a table.
struct Drive_Profile {
    int32_t words_per_point = 1;
    bool excited = true;   ///< False: every point is at the rest level.
    size_t sync_start = 0; ///< The table words from here to sync_stop give the sync output, as far as they are points.
    size_t sync_stop = SIZE_MAX;
};

void Build_Hysteresis_Drive_Words(const Hysteresis_Request& request, const Drive_Profile& profile,
                                  Drive_Converter& converter, Const_Table control, Table drive);

} // namespace qmb
