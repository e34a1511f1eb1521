// The command channel's packets and lines, as the controller reads and writes them.
#pragma once

#include "simulator/vibrometer/value.h"

#include <optional>

namespace sim::vibrometer {

constexpr uint16_t Command_Port = 60100;

/// The size that the header at the front of a stream announces, once all of the header is there.
std::optional<size_t> Announced_Size(const Bytes& stream);

/// Nothing for a packet whose type, sizes or reserved bytes are wrong.
std::optional<Request> Parse_Request(const Bytes& packet);

/// A large response if the value needs one.
Bytes Response_Packet(uint16_t command_number, const Value& value);

/// Base64 and a line feed.
Bytes To_Line(const Bytes& packet);
/// Takes a line without its line feed. Empty unless it is padded base64.
Bytes From_Line(const Bytes& line);

} // namespace sim::vibrometer
