#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace Vibrometer::IO {

/// Appends little-endian values, packed, to the caller's vector.
class BinaryWriter {
public:
    explicit BinaryWriter(std::vector<uint8_t>& target) : target_(target) {}

    template <typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
    void Write(T value) { WriteAll(std::span<const T>(&value, 1)); }

    /// The elements back to back, without a count.
    template <typename T>
    void WriteAll(std::span<const T> elements)
    {
        Append(std::as_bytes(elements));
    }

private:
    void Append(std::span<const std::byte> bytes);

    std::vector<uint8_t>& target_;
};

} // namespace Vibrometer::IO
