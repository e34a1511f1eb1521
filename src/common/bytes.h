// Integers and texts as they lie in packets, memories and the host's records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qmb {

using Bytes = std::span<uint8_t>;
using Const_Bytes = std::span<const uint8_t>;

/// Byte k of a word, 0 being the lowest.
constexpr uint8_t Byte_Of(uint32_t word, size_t k)
{
    return static_cast<uint8_t>(word >> (8 * k));
}

template <typename Integer>
constexpr Integer Load_LE(Const_Bytes bytes, size_t offset = 0, size_t width = sizeof(Integer))
{
    uint32_t word = 0;
    for (size_t k = 0; k < width; ++k)
        word |= uint32_t{bytes[offset + k]} << (8 * k);
    return static_cast<Integer>(word);
}

template <typename Integer>
constexpr Integer Load_BE(Const_Bytes bytes, size_t offset = 0, size_t width = sizeof(Integer))
{
    uint32_t word = 0;
    for (size_t k = 0; k < width; ++k)
        word = word << 8 | bytes[offset + k];
    return static_cast<Integer>(word);
}

/// Stores the low `Width` bytes of a word.
template <size_t Width>
constexpr void Store_LE(Bytes bytes, size_t offset, uint32_t word)
{
    for (size_t k = 0; k < Width; ++k)
        bytes[offset + k] = Byte_Of(word, k);
}

template <size_t Width>
constexpr void Store_BE(Bytes bytes, size_t offset, uint32_t word)
{
    for (size_t k = 0; k < Width; ++k)
        bytes[offset + k] = Byte_Of(word, Width - 1 - k);
}

/// Mirrors each of the four bytes in place, for the testers whose buses are wired that way round.
constexpr uint32_t Reverse_Bits_In_Bytes(uint32_t word)
{
    word = (word & 0xF0F0F0F0) >> 4 | (word & 0x0F0F0F0F) << 4;
    word = (word & 0xCCCCCCCC) >> 2 | (word & 0x33333333) << 2;
    return (word & 0xAAAAAAAA) >> 1 | (word & 0x55555555) << 1;
}

/// A converter's two's-complement code as a number: a value at or above 2^(bits - 1) gets every higher bit set.
constexpr int32_t Sign_Extend(int32_t value, int bits)
{
    return value >= int32_t{1} << (bits - 1) ? static_cast<int32_t>(static_cast<uint32_t>(value) | ~0U << bits) : value;
}

/// The text in a fixed field: up to its first zero, or all of it.
inline std::string_view Text_In(std::span<const char> field)
{
    return {field.data(), static_cast<size_t>(std::ranges::find(field, '\0') - field.begin())};
}

inline std::string_view Text_In(Const_Bytes field)
{
    return Text_In({reinterpret_cast<const char*>(field.data()), field.size()});
}

/// Fills a fixed field with as much of the text as fits before a terminating zero, and zeros after it.
inline void Copy_Text(std::span<char> field, std::string_view text)
{
    const size_t length = text.copy(field.data(), field.size() - 1);
    std::ranges::fill(field.subspan(length), '\0');
}

/// Compares ASCII letters whatever the host's locale is.
constexpr bool Starts_With_Ignoring_Case(std::string_view text, std::string_view prefix)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(text.substr(0, prefix.size()), prefix, {}, lower, lower);
}

} // namespace qmb
