// Base64 as in RFC 4648, without line breaks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vibrometer::IO {

std::string Base64Encode(std::span<const uint8_t> bytes);
/// The padding is optional. A character outside the alphabet throws.
std::vector<uint8_t> Base64Decode(std::string_view text);

/// Whether the character is in the alphabet or is padding.
bool IsBase64Character(char character);

} // namespace Vibrometer::IO
