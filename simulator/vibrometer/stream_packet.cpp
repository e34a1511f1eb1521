#include "simulator/vibrometer/stream_packet.h"

namespace sim::vibrometer {
namespace {

/// Goes into every field that a receiver has to ignore.
constexpr uint64_t Noise = 0xA5A5A5A5A5A5A5A5;

void Put(Bytes& bytes, int width, uint64_t value)
{
    for (int k = 0; k < width; ++k)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

} // namespace

Bytes Stream_Packet::Encode() const
{
    Bytes bytes;
    Put(bytes, 2, format);
    if (format == 4) {
        Put(bytes, 2, 32);
        Put(bytes, 4, payload.size());
        Put(bytes, 1, kind);
        Put(bytes, 1, Noise);
        Put(bytes, 8, counter);
        Put(bytes, 8, Noise);
        Put(bytes, 4, stream_id);
        Put(bytes, 2, Noise);
    } else {
        Put(bytes, 2, payload.size());
        Put(bytes, 1, Noise);
        Put(bytes, 1, kind);
        Put(bytes, 2, Noise);
        Put(bytes, 8, counter);
        Put(bytes, 8, Noise);
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes REV_500_Frames(uint64_t first_frame)
{
    constexpr int unused_flags = 0x0600;
    Bytes bytes;
    for (uint64_t n = first_frame; n < first_frame + REV_500_Frames_Per_Packet; ++n) {
        Put(bytes, 2, Signal_16(n));
        Put(bytes, 2,
            One_Bit_Value(n) << 15 | Is_Overranged(Velocity, n) << 14 | Is_Overranged(Displacement, n) << 13 |
                Is_Overranged(Acceleration, n) << 12 | unused_flags | Nine_Bit_Value(n));
    }
    return bytes;
}

Bytes RAZ_E_110_Frames(uint64_t first_frame, uint32_t frame_count, const std::set<Channel_Type>& active,
                       uint32_t samples_per_frame)
{
    constexpr int unused_flags = 0xFE;
    Bytes bytes;
    for (uint64_t frame = first_frame; frame < first_frame + frame_count; ++frame) {
        for (const Channel_Type type : {One_Bit, Velocity, Displacement, Acceleration}) {
            if (!active.contains(type))
                continue;
            for (uint64_t n = frame * samples_per_frame; n < (frame + 1) * samples_per_frame; ++n) {
                if (type == One_Bit)
                    Put(bytes, 1, One_Bit_Value(n));
                else
                    Put(bytes, 4, Signal_24(type, n) | unused_flags | Is_Overranged(type, n));
            }
        }
        if (active.contains(Nine_Bit))
            Put(bytes, 2, Nine_Bit_Value(frame));
    }
    return bytes;
}

} // namespace sim::vibrometer
