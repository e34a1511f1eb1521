#include "vibrometer_io/acquisition/sample_field.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace Vibrometer::IO {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are loaded as they lie in the stream");

/// Takes `count` words that lie `stride` bytes apart. The compiler vectorises this when the stride is a constant.
template <typename Word, typename T>
void Gather(const uint8_t* __restrict source, auto stride, size_t count, T* __restrict destination, auto decode)
{
    for (size_t k = 0; k < count; ++k) {
        Word word;
        std::memcpy(&word, source + k * stride, sizeof word);
        destination[k] = static_cast<T>(decode(word));
    }
}

template <typename Word, typename T>
void GatherField(const SampleField& field, std::span<const uint8_t> frames, size_t frameSize, std::span<T> samples,
                 auto decode)
{
    constexpr std::integral_constant<size_t, sizeof(Word)> adjacent;
    constexpr std::integral_constant<size_t, sizeof(uint32_t)> commonFrameSize;
    const uint8_t* source = frames.data() + field.offset;
    const size_t count = field.count;

    if (count * sizeof(Word) == frameSize) {
        Gather<Word>(source, adjacent, samples.size(), samples.data(), decode);
    } else if (count == 1 && frameSize == commonFrameSize) {
        Gather<Word>(source, commonFrameSize, samples.size(), samples.data(), decode);
    } else if (count == 1) {
        Gather<Word>(source, frameSize, samples.size(), samples.data(), decode);
    } else {
        for (size_t frame = 0, frameCount = samples.size() / count; frame < frameCount; ++frame)
            Gather<Word>(source + frame * frameSize, adjacent, count, samples.data() + frame * count, decode);
    }
}

template <typename Word, typename T>
void DeinterlaceWords(const SampleField& field, std::span<const uint8_t> frames, size_t frameSize, std::span<T> samples)
{
    const auto mask = static_cast<Word>(field.mask);
    if (field.isFlag)
        GatherField<Word>(field, frames, frameSize, samples, [mask](Word word) { return (word & mask) != 0; });
    else
        GatherField<Word>(field, frames, frameSize, samples, [mask](Word word) { return word & mask; });
}

} // namespace

template <typename T>
void Deinterlace(const SampleField& field, std::span<const uint8_t> frames, size_t frameSize, std::span<T> destination)
{
    if (destination.empty())
        return;
    switch (field.format) {
    case ChannelSampleFormat::UInt8:
        return DeinterlaceWords<uint8_t>(field, frames, frameSize, destination);
    case ChannelSampleFormat::Int16:
        return DeinterlaceWords<int16_t>(field, frames, frameSize, destination);
    case ChannelSampleFormat::Int32:
        return DeinterlaceWords<int32_t>(field, frames, frameSize, destination);
    }
}

template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<uint8_t>);
template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<int16_t>);
template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<uint16_t>);
template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<int32_t>);

} // namespace Vibrometer::IO
