#pragma once

#include "vibrometer_io/acquisition/deinterlacer.h"
#include "vibrometer_io/acquisition/ring_buffer.h"

namespace Vibrometer::IO {

/// The frames of one read as they were streamed, with the layout that they had at that time.
class MeasurementData {
public:
    /// Replaces the frames with the ring's next ones, which must be there. The storage is kept if they fit.
    void ReadFrom(RingBuffer& ring, uint32_t frameCount, std::shared_ptr<const IDeinterlacer> deinterlacer);

    /// The number of frames.
    uint32_t SampleCount() const;

    uint32_t ExtractedSampleCount(const Channel& channel) const;

    /// Fills the destination, which must hold exactly the channel's samples, or throws and leaves it untouched.
    /// T is uint8_t, int16_t, uint16_t or int32_t, and must hold every value that the channel can take.
    template <typename T>
    void Extract(const Channel& channel, SampleAspect aspect, std::span<T> destination) const;

private:
    const IDeinterlacer& Deinterlacer() const;

    std::unique_ptr<uint8_t[]> storage_;
    size_t storageSize_ = 0;
    std::span<uint8_t> frames_;
    std::shared_ptr<const IDeinterlacer> deinterlacer_;
};

} // namespace Vibrometer::IO
