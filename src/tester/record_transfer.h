// Fetches the bytes of a task's records, by the bulk pipe where there is one and by control transfers otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tester/stream_layout.h"

namespace qmb {

struct Raw_Records {
    uint8_t status = 0;
    std::vector<uint8_t> bytes; ///< The records, back to back.
};

// Each gives nothing when a transfer failed or fell short.

/// From the testers that keep only what they measured, and send it as one block.
std::optional<Raw_Records> Read_Task_Data_Block(size_t record_count, size_t record_size);
/// From the testers that keep a record for every stream entry: those of the measured segments, `lag` entries late.
std::optional<Raw_Records> Read_Task_Data_Control(const Stream_Layout& layout, size_t record_size, uint16_t lag);
/// From the same testers: the conversion that follows Write_Tester_Config_Word.
std::optional<Raw_Records> Read_Direct_Conversion(size_t record_size);

} // namespace qmb
