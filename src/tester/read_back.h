// Fetches the records of the last task from the tester and turns them into calibrated points.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "QMB_USB_Driver.h"
#include "common/error.h"

namespace qmb {

/// Where the segments of the downloaded task lie in the tester's memory, which fills downward from entry_count.
struct Stream_Layout {
    struct Segment {
        uint16_t count = 0;       ///< Table words of its point list.
        bool measured = false;    ///< Its kind is not 0.
        uint8_t lead_entries = 0; ///< Entries before its points: 2 when it starts with a control word, else 0.
    };

    uint16_t entry_count = 0; ///< Task_Entry_Count.
    std::vector<Segment> segments;
};

struct Read_Back_Request {
    int32_t task_code = 0;
    /// The table that was run, one word for each record. Words with the model's Skip_Bits give no point.
    std::span<const uint32_t> table;
    bool fast_clock = false;
};

/// Fills `points` from its start, all but their Time. Nothing when a transfer failed or the family has no read-back;
/// otherwise what the tester's status says of the run: Error::None, an overvoltage or a fault of the test head.
std::optional<Error::Code> Read_Task_Data(const Read_Back_Request& request, const Stream_Layout& layout,
                                          std::span<Result_Record> points);

} // namespace qmb
