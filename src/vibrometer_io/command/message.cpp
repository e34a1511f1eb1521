#include "vibrometer_io/command/message.h"

#include "vibrometer_io/command/communication_exception.h"

#include <gsl/narrow>

#include <algorithm>
#include <array>
#include <limits>
#include <sstream>

namespace Vibrometer::IO {
namespace {

enum class MessageType : uint8_t { Request = 1, Response = 2, LargeRequest = 5, LargeResponse = 6 };

struct MessageLayout {
    MessageType type;
    bool large;        ///< The length that starts the message has 32 bits, not 16.
    uint32_t overhead; ///< The bytes besides the payload, that length included.
};

constexpr MessageLayout MessageOverheads[] = {
    {.type = MessageType::Request, .large = false, .overhead = 14},
    {.type = MessageType::LargeRequest, .large = true, .overhead = 16},
    {.type = MessageType::Response, .large = false, .overhead = 5},
    {.type = MessageType::LargeResponse, .large = true, .overhead = 7},
};

/// Null for a type that does not exist.
const MessageLayout* FindLayout(MessageType type)
{
    const auto* layout = std::ranges::find(MessageOverheads, type, &MessageLayout::type);
    return layout == std::end(MessageOverheads) ? nullptr : layout;
}

const MessageLayout& LayoutOf(MessageType type)
{
    const MessageLayout* layout = FindLayout(type);
    if (!layout)
        throw std::logic_error("Unknown message type.");
    return *layout;
}

/// What a response holds before its payload: the length, the command number and the payload type.
constexpr uint32_t ResponseFieldsSize(const MessageLayout& layout)
{
    constexpr uint32_t AfterLength = sizeof(uint16_t) + sizeof(PayloadType);
    return (layout.large ? uint32_t{sizeof(uint32_t)} : uint32_t{sizeof(uint16_t)}) + AfterLength;
}

MessageType MessageTypeOf(const RequestMessage& request)
{
    const size_t length = LayoutOf(MessageType::Request).overhead + request.payload.bytes.size();
    return length <= std::numeric_limits<uint16_t>::max() ? MessageType::Request : MessageType::LargeRequest;
}

struct MsgPacketHeader {
    static constexpr uint32_t Size = 14;
    static constexpr std::array<uint8_t, 5> Reserved{};

    MessageType type;
    uint32_t packetNumber;
    uint32_t packetSize; ///< This header included.

    void Write(BinaryWriter& writer) const
    {
        writer.Write(type);
        writer.Write(packetNumber);
        writer.WriteAll<uint8_t>(Reserved);
        writer.Write(packetSize);
    }

    static MsgPacketHeader Read(BinaryReader& reader)
    {
        MsgPacketHeader header{};
        header.type = reader.Read<MessageType>();
        header.packetNumber = reader.Read<uint32_t>();
        reader.ReadBytes(Reserved.size());
        header.packetSize = reader.Read<uint32_t>();
        return header;
    }
};

uint32_t ReadPayloadSize(BinaryReader& reader, const MessageLayout& layout)
{
    const uint32_t length = layout.large ? reader.Read<uint32_t>() : reader.Read<uint16_t>();
    if (length < layout.overhead)
        throw std::logic_error("Invalid payload size.");
    return length - layout.overhead;
}

} // namespace

std::vector<uint8_t> BuildRequestPacket(uint32_t packetNumber, const RequestMessage& request)
{
    const MessageLayout& layout = LayoutOf(MessageTypeOf(request));
    const uint64_t length = uint64_t{layout.overhead} + request.payload.bytes.size();
    const MsgPacketHeader header{layout.type, packetNumber, gsl::narrow<uint32_t>(MsgPacketHeader::Size + length)};

    std::vector<uint8_t> packet;
    packet.reserve(header.packetSize);
    BinaryWriter writer(packet);
    header.Write(writer);
    if (layout.large)
        writer.Write(static_cast<uint32_t>(length));
    else
        writer.Write(static_cast<uint16_t>(length));
    writer.Write(request.commandNumber);
    writer.Write(request.localPort);
    writer.Write(request.type);
    writer.Write(static_cast<uint8_t>(request.device.type));
    writer.Write(static_cast<uint8_t>(request.device.number));
    writer.Write(request.command);
    writer.Write(request.tag);
    writer.Write(request.payload.type);
    writer.WriteAll<uint8_t>(request.payload.bytes);
    return packet;
}

ResponseMessage ReadResponsePacket(std::span<const uint8_t> packet)
{
    BinaryReader reader(packet);
    const MessageLayout& layout = LayoutOf(MsgPacketHeader::Read(reader).type);
    const uint32_t payloadSize = ReadPayloadSize(reader, layout);

    ResponseMessage response{};
    response.commandNumber = reader.Read<uint16_t>();
    response.payload.type = reader.Read<PayloadType>();
    if (payloadSize != reader.Remaining())
        throw CommunicationException(StatusCode::InvalidResponseFormat, "Response has not the expected payload size.");
    const auto bytes = reader.ReadBytes(payloadSize);
    response.payload.bytes.assign(bytes.begin(), bytes.end());
    return response;
}

bool IsErrorResponse(const ResponseMessage& response)
{
    return IsString(response.payload.type) && AsText(response.payload.bytes).starts_with('#');
}

StatusCode ErrorCodeOfResponse(const ResponseMessage& response)
{
    std::istringstream text(std::string(AsText(response.payload.bytes)));
    char numberSign = 0;
    int32_t code = 0;
    return text >> numberSign >> code && code != 0 ? StatusCode{code} : StatusCode::InvalidResponseFormat;
}

uint32_t MsgPacketFormat::HeaderSize() const
{
    return MsgPacketHeader::Size;
}

uint32_t MsgPacketFormat::PayloadSize(std::span<const uint8_t> header) const
{
    BinaryReader reader(header);
    const uint32_t packetSize = MsgPacketHeader::Read(reader).packetSize;
    if (packetSize < MsgPacketHeader::Size)
        throw std::logic_error("Can't get message size.");
    return packetSize - MsgPacketHeader::Size;
}

uint32_t MsgPacketFormat::LeadSize() const
{
    return MsgPacketHeader::Size + sizeof(uint32_t); // The length of a large message; the shortest response has 19.
}

bool MsgPacketFormat::CanBegin(std::span<const uint8_t> lead) const
{
    if (lead.size() < LeadSize())
        return false;
    BinaryReader reader(lead);
    const MsgPacketHeader header = MsgPacketHeader::Read(reader);
    // Whatever the reader of a response takes: any type, as long as the payload that its length gives fills the rest.
    const MessageLayout* layout = FindLayout(header.type);
    if (!layout)
        return false;
    const uint32_t length = layout->large ? reader.Read<uint32_t>() : reader.Read<uint16_t>();
    return length >= layout->overhead &&
           uint64_t{MsgPacketHeader::Size} + ResponseFieldsSize(*layout) + (length - layout->overhead) ==
               header.packetSize;
}

} // namespace Vibrometer::IO
