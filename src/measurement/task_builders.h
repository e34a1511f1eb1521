// The segments of each kind of task. A description refers to its table, which must outlive it.
#pragma once

#include <cstdint>
#include <span>

#include "QMB_USB_Driver.h"
#include "measurement/task_stream.h"

namespace qmb {

/// The reference pass runs without drive; what it measures is subtracted from the measurement pass.
enum class Pass { Reference, Measurement };

/// The words before the first point of every table, during which the integrator settles.
inline constexpr int32_t Table_Lead_In_Words = 7;
/// The words after the last point of a hysteresis, and how many of them still hold the rest level.
inline constexpr int32_t Table_Tail_Words = 8;
inline constexpr int32_t Table_Hold_Words = 4;

/// One pulse's share of a table.
struct Pulse_Block {
    Const_Table words;
    bool fast_clock;
    int32_t word_period;
    int32_t width;
};

/// The control bits of a word that only holds a level.
uint32_t Holding_Bits();
/// The level that a segment holds through its delay, for a drive code: less Drive_Offset, and never beyond the DAC.
int32_t Lead_Level(int64_t code);

Task_Description Build_Hysteresis_Task(Pass pass, const Hysteresis_Request& request, Const_Table table, int32_t period);
Task_Description Build_Leakage_Task(Pass pass, const Leakage_Request& request, Const_Table table, int32_t period);
/// The first pulse takes its option byte from Fast_Clock_Selected, every other one from the clock of the pulse before.
Task_Description Build_Pulse_Task(Pass pass, const Pulse_Request& request, std::span<const Pulse_Block> blocks);
Task_Description Build_CV_Task(const Tester_Request_Block& request, Const_Table table, int32_t period, bool fast_clock);
/// Moves the drive to a bias: the first half of the table after CV_Delay at `start`, the second after the soak at
/// `bias`. Both levels are drive codes.
Task_Description Build_CV_Two_Segment_Task(const CV_Request& request, Const_Table table, int32_t start, int32_t bias);
Task_Description Build_Compensation_Task(const Tester_Request_Block& request, Const_Table table, int32_t period,
                                         bool fast_clock);
/// A DC bias or a waveform.
Task_Description Build_Output_Task(const Tester_Request_Block& request, Const_Table table, int32_t period,
                                   int32_t header_mode);

} // namespace qmb
