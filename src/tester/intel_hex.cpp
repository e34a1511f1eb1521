#include "tester/intel_hex.h"

#include <algorithm>
#include <charconv>

namespace qmb {
namespace {

constexpr size_t Max_Line_Length = 255;
constexpr size_t Max_Segment_Length = 4096;

enum Record_Type { Data_Record = 0, End_Record = 1 };

struct Line_Format {
    size_t count;
    size_t address;
    size_t type;
    size_t data;
};
constexpr Line_Format Plain_Line{.count = 1, .address = 3, .type = 7, .data = 9};
constexpr Line_Format Spaced_Line{.count = 2, .address = 5, .type = 10, .data = 13};

std::optional<size_t> Hex_Field(std::string_view line, size_t position, size_t digits)
{
    if (position + digits > line.size())
        return {};
    const std::string_view field = line.substr(position, digits);
    size_t value = 0;
    const char* const end = field.data() + digits;
    return std::from_chars(field.data(), end, value, 16).ptr == end ? std::optional{value} : std::nullopt;
}

std::string_view Take_Line(std::string_view& text)
{
    const size_t line_feed = std::min(text.find('\n'), Max_Line_Length - 1);
    const std::string_view line = text.substr(0, line_feed + 1);
    text.remove_prefix(line.size());
    return line;
}

bool Store_Data(Firmware_Image& image, size_t address, size_t count, std::string_view line, size_t position)
{
    if (address + count > Firmware_Image::Address_Space)
        return false;
    for (size_t k = 0; k < count; ++k) {
        const auto byte = Hex_Field(line, position + 2 * k, 2);
        if (!byte)
            return false;
        image.memory[address + k] = static_cast<uint8_t>(*byte);
    }

    auto& segments = image.segments;
    if (!segments.empty() && segments.back().start + segments.back().length == address &&
        segments.back().length + count <= Max_Segment_Length)
        segments.back().length += count;
    else
        segments.push_back({address, count});
    return true;
}

} // namespace

std::optional<Firmware_Image> Parse_Intel_Hex(std::string_view text)
{
    Firmware_Image image;
    while (text.starts_with(':')) {
        const std::string_view line = Take_Line(text);
        const Line_Format& format = line.starts_with(": ") ? Spaced_Line : Plain_Line;
        const auto count = Hex_Field(line, format.count, 2);
        const auto address = Hex_Field(line, format.address, 4);
        const auto type = Hex_Field(line, format.type, 2);
        if (!count || !address || !type)
            break;
        if (*type == End_Record)
            return image;
        if (*type == Data_Record && !Store_Data(image, *address, *count, line, format.data))
            break;
    }
    return {};
}

} // namespace qmb
