// Fetches the records of the last task from the tester and turns them into calibrated points.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "tester/stream_layout.h"

namespace qmb {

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
