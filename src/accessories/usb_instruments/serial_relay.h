// The RS232 port through which an instrument passes lines of text to a displacement sensor and back.
#pragma once

#include <span>
#include <string_view>

#include "accessories/usb_instruments/accessory_link.h"

namespace qmb {

/// The most text that one packet carries.
inline constexpr uint8_t Serial_Piece_Length = 60;
inline constexpr uint8_t Serial_Fetch_Command = 0xCB;

/// The arguments of the command that sends a line: its length with the line feed, the text and the line feed. The
/// text is a record's text area, whose length fits the byte.
Accessory_Packet Serial_Line(std::string_view text);

/// Where the instruments differ in handing an answer over.
struct Serial_Dialect {
    bool offset_high_byte_first;
    std::chrono::milliseconds reply_delay;
    Error::Code read_failed;
    Error::Code no_answer;
};

/// Fetches the sensor's answer and leaves its first line in `area`, clipped and terminated. A failure clears `area`.
Error::Code Fetch_Serial_Answer(Accessory_Link& link, const Serial_Dialect& dialect, std::span<char> area);

} // namespace qmb
