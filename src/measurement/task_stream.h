// A task for the tester's sequencer, and the bytes in which it is downloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/load_state.h"
#include "tester/read_back.h"
#include "tester/task_header.h"

namespace qmb {

/// Table words: a DAC field with control bits above it.
using Table = std::span<uint32_t>;
using Const_Table = std::span<const uint32_t>;

/// The stream counts its entries in 16 bits, so no table can be longer than this.
inline constexpr int32_t Max_Stream_Entries = 0xFFFF;
inline constexpr size_t Task_Stream_Bytes = 307692;

/// A stretch of a task that runs at one pace.
struct Task_Segment {
    bool measured = false;
    bool fast_clock = false;
    uint8_t option = 0;
    /// The control word is put out for delay_count ticks before the points; unless that count is 0.
    bool has_lead = false;
    uint32_t control_word = 0;
    int64_t delay_count = 0;
    int32_t period = 0; ///< Per word, in 10 ns.
    int32_t timebase_divisor = 0;
    int32_t ticks = 0;
    Const_Table points;
};

struct Task_Description {
    int32_t header_mode = 0;
    int32_t tag = 0;
    bool sync_output = false; ///< The segments give the sync output, if the host has it enabled.
    std::vector<Task_Segment> segments;
};

/// The set-ups and the compensation DACs write their share of it between the tasks.
inline Task_Header Next_Task_Header;
inline bool Task_Setup_Pending = true;
/// The last task that was serialised, and where the tester keeps its records.
inline std::vector<uint8_t> Task_Stream;
inline Stream_Layout Task_Stream_Layout;
inline const Load_State Task_Stream_State{Next_Task_Header, Task_Setup_Pending, Task_Stream, Task_Stream_Layout};

/// Error::Too_Many_Points when the stream cannot count the task's entries, Error::Clock_Too_Long when a period
/// overflows the tester's timebase.
Error::Code Check_Task_Fits(const Task_Description& task);
/// Fills Task_Stream and Task_Stream_Layout with a task that fits.
void Serialise_Task_Stream(const Task_Description& task);

} // namespace qmb
