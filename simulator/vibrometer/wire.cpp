#include "simulator/vibrometer/wire.h"

namespace sim::vibrometer {
namespace {

constexpr size_t Header_Size = 14;
constexpr size_t Reserved_Size = 5;
constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum Message : uint8_t { Small_Request = 1, Small_Response = 2, Large_Request = 5, Large_Response = 6 };

/// Reads zeros beyond the end.
struct Cursor {
    const Bytes& bytes;
    size_t position = 0;

    template <typename Integer = size_t>
    Integer Take(size_t width)
    {
        uint64_t value = 0;
        for (size_t k = 0; k < width; ++k, ++position)
            value |= position < bytes.size() ? uint64_t{bytes[position]} << 8 * k : 0;
        return static_cast<Integer>(value);
    }
};

void Put(Bytes& bytes, uint64_t value, size_t width)
{
    for (; width > 0; --width, value >>= 8)
        bytes.push_back(static_cast<uint8_t>(value));
}

} // namespace

std::optional<size_t> Announced_Size(const Bytes& stream)
{
    if (stream.size() < Header_Size)
        return std::nullopt;
    return std::max(Header_Size, Cursor{stream, Header_Size - 4}.Take(4));
}

std::optional<Request> Parse_Request(const Bytes& packet)
{
    Cursor cursor{packet};
    const auto message = cursor.Take<Message>(1);
    cursor.Take(4); // The packet number.
    if ((message != Small_Request && message != Large_Request) || cursor.Take<uint64_t>(Reserved_Size) != 0 ||
        cursor.Take(4) != packet.size() || cursor.Take(message == Large_Request ? 4 : 2) != packet.size() - Header_Size)
        return std::nullopt;

    Request request{.packet = packet};
    request.command_number = cursor.Take<uint16_t>(2);
    request.local_port = cursor.Take<uint16_t>(2);
    request.verb = cursor.Take<Verb>(1);
    request.item = {cursor.Take<int>(1), cursor.Take<int>(1), cursor.Take<int>(2), cursor.Take<int>(2)};
    request.value.type = cursor.Take<Type>(1);
    if (cursor.position > packet.size())
        return std::nullopt;
    request.value.bytes.assign(packet.data() + cursor.position, packet.data() + packet.size());
    return request;
}

Bytes Response_Packet(uint16_t command_number, const Value& value)
{
    const size_t after_length = sizeof command_number + sizeof value.type + value.bytes.size();
    const bool large = 2 + after_length > 0xFFFF;
    const size_t length_width = large ? 4 : 2;

    Bytes packet{large ? Large_Response : Small_Response};
    Put(packet, command_number, 4); // Serves as the packet number.
    Put(packet, 0, Reserved_Size);
    Put(packet, Header_Size + length_width + after_length, 4);
    Put(packet, length_width + after_length, length_width);
    Put(packet, command_number, 2);
    Put(packet, static_cast<uint8_t>(value.type), 1);
    packet.insert(packet.end(), value.bytes.begin(), value.bytes.end());
    return packet;
}

Bytes To_Line(const Bytes& packet)
{
    Bytes line;
    for (Cursor cursor{packet}; cursor.position < packet.size();) {
        const size_t left = packet.size() - cursor.position;
        uint32_t group = 0;
        for (int k = 0; k < 3; ++k)
            group = group << 8 | cursor.Take<uint32_t>(1);
        for (size_t k = 0; k < 4; ++k)
            line.push_back(k <= left ? Alphabet[group >> (18 - 6 * k) & 63] : '=');
    }
    line.push_back('\n');
    return line;
}

Bytes From_Line(const Bytes& line)
{
    if (line.size() % 4 != 0)
        return {};
    Bytes packet;
    uint32_t bits = 0;
    int count = 0;
    for (const uint8_t character : line) {
        if (character == '=')
            break;
        const size_t digit = Alphabet.find(static_cast<char>(character));
        if (digit == Alphabet.npos)
            return {};
        bits = bits << 6 | static_cast<uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            packet.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return packet;
}

} // namespace sim::vibrometer
