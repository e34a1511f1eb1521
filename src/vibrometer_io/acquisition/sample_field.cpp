/*
 * Extracts one channel's samples from interleaved frames into a dense array of the caller's type.
 * Deinterlace picks the stored word type, DeinterlaceWords picks how a word is decoded, and
 * GatherField picks the loop shape, so that these choices are made once and the inner loop in
 * Gather stays free of them. Lengths and strides travel as types where they are known, which lets
 * the compiler unroll or vectorize.
 */
#include "vibrometer_io/acquisition/sample_field.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace Vibrometer::IO {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are loaded as they lie in the stream");

/// A size that the compiler knows, so that it can use vector instructions.
template <size_t Size>
constexpr std::integral_constant<size_t, Size> Fixed;

/// Takes `count` words that lie `stride` bytes apart.
template <typename Word, typename T>
void Gather(const uint8_t* __restrict source, auto stride, auto count, T* __restrict destination, auto decode)
{
    for (size_t k = 0; k < count; ++k) {
        Word word;
        // A word may lie at any address, so it is copied out; reading it through a cast pointer
        // would require alignment.
        std::memcpy(&word, source + k * stride, sizeof word);
        destination[k] = static_cast<T>(decode(word));
    }
}

template <typename Word, typename T>
void GatherField(const SampleField& field, std::span<const uint8_t> frames, size_t frameSize, std::span<T> samples,
                 auto decode)
{
    const uint8_t* source = frames.data() + field.offset;
    const auto inOneRun = [=](auto stride) { Gather<Word>(source, stride, samples.size(), samples.data(), decode); };
    const auto frameByFrame = [=](auto count) {
        // The number of frames follows from the destination, not from `frames`: 12 samples at 3
        // per frame make 4 frames, and `frames` must hold that many.
        for (size_t frame = 0, frameCount = samples.size() / count; frame < frameCount; ++frame)
            Gather<Word>(source + frame * frameSize, Fixed<sizeof(Word)>, count, samples.data() + frame * count,
                         decode);
    };

    // The field fills the whole frame, so its words are contiguous across frames, as with two
    // Int16 in a frame of 4 bytes.
    if (field.count * sizeof(Word) == frameSize)
        return inOneRun(Fixed<sizeof(Word)>);

    // With few samples in a frame, a loop of unknown length would cost more than the copying.
    switch (field.count) {
    case 1:
        // One sample per frame is a single run with the frame size as its stride; 4 bytes gets a
        // loop of its own with a constant stride.
        return frameSize == sizeof(uint32_t) ? inOneRun(Fixed<sizeof(uint32_t)>) : inOneRun(frameSize);
    case 2:
        return frameByFrame(Fixed<2>);
    case 3:
        return frameByFrame(Fixed<3>);
    case 4:
        return frameByFrame(Fixed<4>);
    default:
        return frameByFrame(size_t{field.count});
    }
}

template <typename Word, typename T>
void DeinterlaceWords(const SampleField& field, std::span<const uint8_t> frames, size_t frameSize, std::span<T> samples)
{
    // Narrowing keeps the low bits, so the default mask becomes -1 for int16_t and a sample of -5
    // passes through unchanged.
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
    // Empty frames may have a null data pointer, to which GatherField must not add an offset.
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

// The template's body is visible only here, so another destination type needs its own line to
// link.
template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<uint8_t>);
template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<int16_t>);
template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<uint16_t>);
template void Deinterlace(const SampleField&, std::span<const uint8_t>, size_t, std::span<int32_t>);

} // namespace Vibrometer::IO
