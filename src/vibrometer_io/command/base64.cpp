#include "vibrometer_io/command/base64.h"

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>

namespace Vibrometer::IO {

namespace iterators = boost::archive::iterators;

std::string Base64Encode(std::span<const uint8_t> bytes)
{
    using Encoder = iterators::base64_from_binary<iterators::transform_width<const uint8_t*, 6, 8>>;
    constexpr std::string_view Padding[] = {"", "==", "="};

    std::string text(Encoder(bytes.data()), Encoder(bytes.data() + bytes.size()));
    text += Padding[bytes.size() % Base64GroupBytes];
    return text;
}

std::vector<uint8_t> Base64Decode(std::string_view text)
{
    using Decoder = iterators::transform_width<iterators::binary_from_base64<const char*>, 8, 6>;

    while (text.ends_with('='))
        text.remove_suffix(1);

    // Going by count stops before the leftover bits, for which the decoder would read past the text.
    std::vector<uint8_t> bytes(text.size() * 6 / 8);
    Decoder decoder(text.data());
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(*decoder);
        ++decoder;
    }
    return bytes;
}

bool IsBase64Character(char character)
{
    const auto within = [=](char first, char last) { return character >= first && character <= last; };
    return within('A', 'Z') || within('a', 'z') || within('0', '9') || character == '+' || character == '/' ||
           character == '=';
}

} // namespace Vibrometer::IO
