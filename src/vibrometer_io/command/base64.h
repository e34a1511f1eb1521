// Base64 as in RFC 4648, without line breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vibrometer::IO {

/// Each group of three bytes is written as four characters; the last group is padded.
inline constexpr size_t Base64GroupBytes = 3;
inline constexpr size_t Base64GroupLength = 4;

/// The length of the text for that many bytes, padding included.
constexpr size_t Base64EncodedLength(size_t bytes)
{
    return (bytes + Base64GroupBytes - 1) / Base64GroupBytes * Base64GroupLength;
}

std::string Base64Encode(std::span<const uint8_t> bytes);
/// The padding is optional. A character outside the alphabet throws.
std::vector<uint8_t> Base64Decode(std::string_view text);

/// Whether the character is in the alphabet or is padding.
bool IsBase64Character(char character);

} // namespace Vibrometer::IO
