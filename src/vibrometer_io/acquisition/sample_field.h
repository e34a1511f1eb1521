#pragma once

#include <cstdint>
#include <span>

namespace Vibrometer::IO {

/// How a sample is stored in a frame: little-endian and unaligned.
enum class ChannelSampleFormat { UInt8, Int16, Int32 };

/// The samples of one channel within a frame: `count` words back to back, of which the masked bits matter.
struct SampleField {
    uint32_t offset = 0;
    uint32_t count = 1;
    ChannelSampleFormat format;
    uint32_t mask = UINT32_MAX;
    bool isFlag = false; ///< The sample is 1 when any masked bit is set, else 0.
};

/// Copies the field out of every frame, converting as it goes. The destination holds exactly the samples.
/// T is uint8_t, int16_t, uint16_t or int32_t.
template <typename T>
void Deinterlace(const SampleField& field, std::span<const uint8_t> frames, size_t frameSize, std::span<T> destination);

} // namespace Vibrometer::IO
