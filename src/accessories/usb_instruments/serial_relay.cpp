#include "accessories/usb_instruments/serial_relay.h"

#include <algorithm>
#include <array>
#include <string>

namespace qmb {
namespace {

// The instrument holds the answer behind a length byte and counts offsets from that byte. A reply is the echo of the
// command and then the buffer from the offset on, so the piece at offset n starts with character n - 1.
constexpr size_t Echo_Length = 1;
constexpr size_t First_Text_Byte = Echo_Length + 1;

Error::Code Fetch_Piece(Accessory_Link& link, const Serial_Dialect& dialect, size_t offset, Accessory_Packet& reply)
{
    const auto low = static_cast<uint8_t>(offset);
    Accessory_Packet request{Serial_Fetch_Command, Serial_Piece_Length};
    Append(request, dialect.offset_high_byte_first ? std::array<uint8_t, 2>{0, low} : std::array<uint8_t, 2>{low, 0});
    if (const Error::Code error = link.Send(std::move(request)))
        return error;
    reply = link.Receive(Serial_Fetch_Command, dialect.reply_delay);
    return reply.size() < First_Text_Byte ? dialect.read_failed : Error::None;
}

/// False when the reply ends before the piece does.
bool Place_Piece(Const_Bytes piece, std::string& answer, size_t position)
{
    const size_t count = std::min<size_t>(Serial_Piece_Length, answer.size() - position);
    if (piece.size() < count)
        return false;
    std::copy_n(piece.begin(), count, &answer[position]);
    return true;
}

} // namespace

Accessory_Packet Serial_Line(std::string_view text)
{
    Accessory_Packet line{static_cast<uint8_t>(text.size() + 1)};
    Append(line, text);
    line.push_back('\n');
    return line;
}

Error::Code Fetch_Serial_Answer(Accessory_Link& link, const Serial_Dialect& dialect, std::span<char> area)
{
    Copy_Text(area, "");
    Accessory_Packet reply;
    if (const Error::Code error = Fetch_Piece(link, dialect, 0, reply))
        return error;
    std::string answer(reply[Echo_Length], '\0');
    if (answer.empty())
        return dialect.no_answer;
    if (!Place_Piece(Const_Bytes(reply).subspan(First_Text_Byte), answer, 0))
        return dialect.read_failed;

    for (size_t offset = Serial_Piece_Length; offset < answer.size(); offset += Serial_Piece_Length) {
        if (const Error::Code error = Fetch_Piece(link, dialect, offset, reply))
            return error;
        if (!Place_Piece(Const_Bytes(reply).subspan(Echo_Length), answer, offset - 1))
            return dialect.read_failed;
    }
    Copy_Text(area, std::string_view(answer).substr(0, answer.find_first_of("\r\n")));
    return Error::None;
}

} // namespace qmb
