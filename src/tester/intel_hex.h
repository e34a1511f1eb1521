// Firmware images in the Intel HEX format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qmb {

struct Firmware_Image {
    static constexpr size_t Address_Space = 0x10000;

    /// A run of at most 4096 bytes that the file fills without a gap.
    struct Segment {
        size_t start = 0;
        size_t length = 0;
    };

    std::vector<uint8_t> memory = std::vector<uint8_t>(Address_Space);
    std::vector<Segment> segments;
};

/// Nothing for a malformed file or one without an end record. Checksums are not verified.
std::optional<Firmware_Image> Parse_Intel_Hex(std::string_view text);

} // namespace qmb
