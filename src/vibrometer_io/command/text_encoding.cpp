#include "vibrometer_io/command/text_encoding.h"

#include <boost/locale/utf.hpp>

#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace Vibrometer::IO {
namespace {

namespace utf = boost::locale::utf;

constexpr utf::code_point ReplacementCharacter = 0xFFFD;

/// A wide text is UTF-16 where wchar_t has 16 bits and UTF-32 where it has 32.
template <typename To, typename From>
std::basic_string<To> Transcode(std::basic_string_view<From> text, std::optional<utf::code_point> replacement = {})
{
    std::basic_string<To> result;
    result.reserve(text.size());
    for (auto next = text.begin(); next != text.end();) {
        const auto first = next;
        auto character = utf::utf_traits<From>::decode(next, text.end());
        if (character == utf::illegal || character == utf::incomplete) {
            if (!replacement)
                throw std::range_error("bad conversion");
            character = *replacement;
            next = first + 1;
        }
        utf::utf_traits<To>::encode(character, std::back_inserter(result));
    }
    return result;
}

uint8_t CheckIso8859_1(uint32_t character, std::string_view refusal)
{
    const bool deleteOrC1Control = character >= 0x7F && character <= 0x9F;
    if (character > 0xFF || deleteOrC1Control) {
        std::ostringstream text;
        text << refusal << std::hex << character;
        throw std::runtime_error(text.str());
    }
    return static_cast<uint8_t>(character);
}

} // namespace

std::wstring FromUtf8(std::string_view text)
{
    return Transcode<wchar_t>(text);
}

std::string ToUtf8(std::wstring_view text)
{
    return Transcode<char>(text);
}

std::wstring FromUtf8Lossy(std::string_view text)
{
    return Transcode<wchar_t>(text, ReplacementCharacter);
}

std::vector<uint8_t> ToIso8859_1(std::span<const uint8_t> utf8)
{
    std::vector<uint8_t> iso;
    for (const char32_t character : Transcode<char32_t>(AsText(utf8)))
        iso.push_back(CheckIso8859_1(character, "Can't convert from unicode to ISO8859_1: 0x"));
    return iso;
}

std::vector<uint8_t> FromIso8859_1(std::span<const uint8_t> iso)
{
    std::wstring wide;
    for (const uint8_t character : iso)
        wide += static_cast<wchar_t>(CheckIso8859_1(character, "Can't convert from ISO8859_1 to unicode: 0x"));
    const std::string utf8 = ToUtf8(wide);
    return {utf8.begin(), utf8.end()};
}

} // namespace Vibrometer::IO
