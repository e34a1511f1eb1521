#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace Vibrometer::IO {

static_assert(std::endian::native == std::endian::little, "Values are copied to and from the wire as they lie");

/// A cursor over little-endian bytes that it does not own. Reading past the end throws std::out_of_range and leaves
/// the position where it was.
class BinaryReader {
public:
    explicit BinaryReader(std::span<const uint8_t> data) : data_(data) {}

    size_t Remaining() const { return data_.size() - position_; }

    void CheckRange(size_t count) const
    {
        if (count > Remaining())
            ThrowOutOfRange(count);
    }

    /// The next bytes, in place.
    std::span<const uint8_t> ReadBytes(size_t count)
    {
        CheckRange(count);
        position_ += count;
        return data_.subspan(position_ - count, count);
    }

    template <typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T> T Read()
    {
        T value;
        std::memcpy(&value, ReadBytes(sizeof value).data(), sizeof value);
        return value;
    }

private:
    [[noreturn]] void ThrowOutOfRange(size_t count) const;

    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

} // namespace Vibrometer::IO
