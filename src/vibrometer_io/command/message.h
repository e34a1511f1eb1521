// The packets of the command channel: a header, then one request or one response. Every field is little-endian.
#pragma once

#include "vibrometer_io/command/device_command.h"
#include "vibrometer_io/command/network_packet_format.h"
#include "vibrometer_io/command/payload.h"
#include "vibrometer_io/command/status_code.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Vibrometer::IO {

struct RequestMessage {
    CommandType type;
    DeviceAddress device;
    DeviceCommand command;
    MiscellaneousTag tag = MiscellaneousTag::Value;
    Payload payload;
    uint16_t commandNumber = 0; ///< Comes back in the response.
    uint16_t localPort = 0;
};

struct ResponseMessage {
    uint16_t commandNumber;
    Payload payload;
};

std::vector<uint8_t> BuildRequestPacket(uint32_t packetNumber, const RequestMessage& request);
ResponseMessage ReadResponsePacket(std::span<const uint8_t> packet);

/// An error reply is any text that starts with the number sign.
bool IsErrorResponse(const ResponseMessage& response);
/// The number after the sign; InvalidResponseFormat where there is none, or where it would read as success.
StatusCode ErrorCodeOfResponse(const ResponseMessage& response);

class MsgPacketFormat final : public INetworkPacketFormat {
public:
    uint32_t HeaderSize() const override;
    uint32_t PayloadSize(std::span<const uint8_t> header) const override;
    uint32_t LeadSize() const override;
    /// A packet that reads as a response: the payload that its message's length gives fills the rest of it.
    bool CanBegin(std::span<const uint8_t> lead) const override;
};

} // namespace Vibrometer::IO
