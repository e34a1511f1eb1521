// What the read-back must know of the task stream that was downloaded last.
#pragma once

#include <cstdint>
#include <vector>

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

} // namespace qmb
