// A downloaded task, taken apart as the tester's firmware does it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/core/usb_device.h"
#include "simulator/tester/hardware.h"

namespace sim {

struct Segment {
    bool measured = false;
    bool fast_clock = false;
    bool synchronised = false;
    /// The word that is held before the first point, and for how long; nothing without a lead.
    std::optional<uint32_t> lead_word;
    double delay_seconds = 0;
    double seconds_per_word = 0;
    /// One control word a point, in the same bit order on every family.
    std::vector<uint32_t> words;
};

struct Task {
    uint8_t header_mode = 0;
    uint32_t range_word = 0;
    uint32_t option_word = 0;
    uint8_t level_byte = 0;
    uint8_t tag = 0;
    /// The size of the entry memory that the task fills. Its first entry has this address.
    int entry_count = 0;
    std::vector<Segment> segments;

    /// One segment that is not measured is played over and over.
    [[nodiscard]] bool Is_Output() const { return segments.size() == 1 && !segments.front().measured; }
};

/// Nothing when the stream's sections, counts and length do not agree.
std::optional<Task> Parse_Task(const Hardware& hardware, const Bytes& stream);

/// Reverses the order of the bits inside each of the three low bytes.
uint32_t Mirror_Bytes(uint32_t word);

} // namespace sim
