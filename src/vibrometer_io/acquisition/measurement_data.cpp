/*
 * Holds the bytes of one read and picks single channels out of them on request. ReadFrom stores
 * the raw frames together with their layout, and the other methods ask that layout for counts,
 * ranges and positions. Until the first ReadFrom there is no layout, and they throw.
 */
#include "vibrometer_io/acquisition/measurement_data.h"

#include "vibrometer_io/command/communication_exception.h"

#include <stdexcept>
#include <utility>

namespace Vibrometer::IO {
namespace {

void CheckSampleCount(size_t requested, size_t available)
{
    if (requested != available)
        throw CommunicationException(StatusCode::RangeError,
                                     "Sample count for this channel does not match the extracted count of samples by "
                                     "the last read call.Requested samples: " +
                                         std::to_string(requested) +
                                         ". Available samples: " + std::to_string(available) + ".");
}

} // namespace

void MeasurementData::ReadFrom(RingBuffer& ring, uint32_t frameCount, std::shared_ptr<const IDeinterlacer> deinterlacer)
{
    const size_t size = size_t{frameCount} * deinterlacer->BytesPerSample();
    // Storage only grows. After 1000 frames of 4 bytes, a read of 500 uses the first 2000 of 4000
    // bytes. A failed allocation leaves the earlier frames and layout in place, as nothing has
    // been changed yet.
    if (size > storageSize_) {
        storage_ = std::make_unique_for_overwrite<uint8_t[]>(size);
        storageSize_ = size;
    }
    frames_ = {storage_.get(), size};
    deinterlacer_ = std::move(deinterlacer);
    ring.Read(frames_);
}

uint32_t MeasurementData::SampleCount() const
{
    const uint32_t frameSize = Deinterlacer().BytesPerSample();
    if (frameSize == 0)
        throw std::logic_error("Measurement data doesn't match to sample format.");
    return frames_.size() / frameSize;
}

uint32_t MeasurementData::ExtractedSampleCount(const Channel& channel) const
{
    // Differs from SampleCount when a frame holds several samples of a channel: 100 frames with 10
    // each give 1000.
    return Deinterlacer().SampleCount(channel.type, frames_.size());
}

template <typename T>
void MeasurementData::Extract(const Channel& channel, SampleAspect aspect, std::span<T> destination) const
{
    // Every check comes before the first write, which is what leaves the destination untouched on
    // a throw.
    const IDeinterlacer& layout = Deinterlacer();
    if (aspect == SampleAspect::Overrange && !IsSignalChannel(channel.type))
        throw CommunicationException(StatusCode::LogicError, "Can't get overrange for non-signal channel.");

    const ValueRange range = layout.RangeOf(channel.type);
    const uint32_t count = ExtractedSampleCount(channel);
    const SampleField field = layout.Locate(channel, aspect);
    // Judged by the channel's range, not by the samples present: a range of 0 to 511 fits int16_t
    // but is refused for uint8_t, even if all samples are small. The range describes values, so it
    // doesn't apply to overrange.
    if (aspect == SampleAspect::Value && !(std::in_range<T>(range.minValue) && std::in_range<T>(range.maxValue)))
        throw CommunicationException(StatusCode::BadCast, "Measurement data conversion failed");
    CheckSampleCount(destination.size(), count);

    Deinterlace(field, frames_, layout.BytesPerSample(), destination);
}

// The template's body is visible only here, so another destination type needs its own line to
// link.
template void MeasurementData::Extract(const Channel&, SampleAspect, std::span<uint8_t>) const;
template void MeasurementData::Extract(const Channel&, SampleAspect, std::span<int16_t>) const;
template void MeasurementData::Extract(const Channel&, SampleAspect, std::span<uint16_t>) const;
template void MeasurementData::Extract(const Channel&, SampleAspect, std::span<int32_t>) const;

const IDeinterlacer& MeasurementData::Deinterlacer() const
{
    if (!deinterlacer_)
        throw CommunicationException(StatusCode::LogicError, "Cannot use empty measurement data.");
    return *deinterlacer_;
}

} // namespace Vibrometer::IO
