// The packets in which a vibrometer controller streams its measurements.
#pragma once

#include "simulator/vibrometer/counter_signal.h"
#include "simulator/vibrometer/value.h"

#include <set>

namespace sim::vibrometer {

constexpr uint32_t REV_500_Frames_Per_Packet = 357;

struct Stream_Packet {
    enum Kind : uint8_t { Data = 1, Error = 5, Other_Data = 6, Skipped = 7 };

    uint16_t format;
    uint8_t kind = Data;
    uint64_t counter = 0;
    uint32_t stream_id = 0; ///< Format 4 only.
    Bytes payload;

    /// Any format but 4 gets the REV-500's header.
    Bytes Encode() const;
};

Bytes REV_500_Frames(uint64_t first_frame);

Bytes RAZ_E_110_Frames(uint64_t first_frame, uint32_t frame_count, const std::set<Channel_Type>& active,
                       uint32_t samples_per_frame);

} // namespace sim::vibrometer
