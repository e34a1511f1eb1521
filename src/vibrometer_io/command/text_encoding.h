// Conversions between the encodings of device texts. None keeps state, so any thread may call them at any time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vibrometer::IO {

/// Both throw std::range_error for a text that is not well formed.
std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);

/// Puts U+FFFD for every byte that is not UTF-8.
std::wstring FromUtf8Lossy(std::string_view text);

/// Both refuse DEL and the C1 controls with std::runtime_error.
std::vector<uint8_t> ToIso8859_1(std::span<const uint8_t> utf8);
std::vector<uint8_t> FromIso8859_1(std::span<const uint8_t> iso);

inline std::string_view AsText(std::span<const uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace Vibrometer::IO
