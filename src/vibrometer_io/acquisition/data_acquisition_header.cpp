/*
 * Decodes the headers and error payloads of stream packets. DataAcquisitionPacketFormat needs only
 * the first 8 bytes to tell how much of a packet is still to come, while LoadDataAcquisitionHeader
 * needs a reader on the packet's first byte and takes up the whole header. Both begin with the
 * protocol type, which picks the layout. Fields are read strictly in the order in which they lie,
 * so a field skipped or added shifts all that follow.
 */
#include "vibrometer_io/acquisition/data_acquisition_header.h"

#include <stdexcept>
#include <string_view>

namespace Vibrometer::IO {
namespace {

using Protocol = DataAcquisitionProtocolType;

constexpr uint32_t Rev500HeaderLength = 24;
constexpr uint32_t RazE110HeaderLength = 32;
// Covers the type and both length fields of the RAZ-E-110 layout: 2 + 2 + 4 bytes. For a REV-500
// packet the first 4 of them are enough.
constexpr uint32_t LengthPrefixSize = 8;

// Fields that mean nothing to the receiver.
constexpr size_t AuxiliaryByte = 1;
constexpr size_t AuxiliaryWord = 8;
constexpr size_t Reserved = 2;

constexpr struct {
    uint8_t code;
    std::string_view text;
} AcquisitionErrors[] = {
    {0, "Unknown error."},
    {1, "Generator buffer underflow."},
    {2, "Generator sequence error."},
    {3, "Generator sequence error output data."},
    {4, "Generator sequence error fill data."},
    {5, "Data acquisition internal buffer overflow."},
    {6, "Data acquisition internal data loss."},
    {255, "No error."},
};

// Throws for every value but the three that packets may carry, so Rev500Alias is refused here too.
// The purpose only begins the message.
Protocol ReadProtocolType(BinaryReader& reader, const char* purpose)
{
    const auto type = reader.Read<Protocol>();
    if (type != Protocol::Rev500 && type != Protocol::Rev500Fast && type != Protocol::RazE110)
        throw std::runtime_error(std::string(purpose) + ": Data acquisition protocol type not supported: " +
                                 std::to_string(static_cast<int>(type)));
    return type;
}

// For Rev500 and Rev500Fast alike. With the 2 bytes of the type, already read, the fields and gaps
// make 2 + 2 + 1 + 1 + 2 + 8 + 8 = 24 bytes.
void LoadRev500Fields(BinaryReader& reader, DataAcquisitionHeader& header)
{
    header.payloadLength = reader.Read<uint16_t>();
    reader.ReadBytes(AuxiliaryByte);
    header.kind = reader.Read<PacketKind>();
    reader.ReadBytes(Reserved);
    header.counter = reader.Read<uint64_t>();
    reader.ReadBytes(AuxiliaryWord);
}

void LoadRazE110Fields(BinaryReader& reader, DataAcquisitionHeader& header)
{
    // The fields below have fixed places, so only a header of exactly 32 bytes leaves the reader
    // on the payload.
    if (reader.Read<uint16_t>() != RazE110HeaderLength)
        throw std::runtime_error("The header has not the expected header length.");
    header.payloadLength = reader.Read<uint32_t>();
    header.kind = reader.Read<PacketKind>();
    reader.ReadBytes(AuxiliaryByte);
    header.counter = reader.Read<uint64_t>();
    reader.ReadBytes(AuxiliaryWord);
    header.streamId = reader.Read<uint32_t>();
    reader.ReadBytes(Reserved);
}

uint32_t DataAcquisitionPacketLength(BinaryReader& reader)
{
    if (ReadProtocolType(reader, "Load packet length") != Protocol::RazE110)
        return Rev500HeaderLength + reader.Read<uint16_t>();

    // Added in 64 bits: a payload length near the 32-bit limit would otherwise wrap round to a
    // small sum and pass the check. The lower bound also keeps the subtraction in PayloadSize from
    // going below zero.
    const uint64_t headerLength = reader.Read<uint16_t>();
    const uint64_t length = headerLength + reader.Read<uint32_t>();
    if (length < RazE110HeaderLength || length > MaxPacketSize)
        throw std::runtime_error("Load packet length: Impossible packet length: " + std::to_string(length));
    return static_cast<uint32_t>(length);
}

} // namespace

DataAcquisitionHeader LoadDataAcquisitionHeader(BinaryReader& reader)
{
    DataAcquisitionHeader header{.protocolType = ReadProtocolType(reader, "Load header")};
    if (header.protocolType == Protocol::RazE110)
        LoadRazE110Fields(reader, header);
    else
        LoadRev500Fields(reader, header);
    return header;
}

std::string AcquisitionErrorText(std::span<const uint8_t> payload)
{
    if (payload.empty())
        return "No error code received.";
    for (const auto& [code, text] : AcquisitionErrors) {
        if (code == payload.front())
            return std::string(text);
    }
    // The byte is promoted to int, so an unlisted code 7 reads "Error code = 7".
    return "Error code = " + std::to_string(payload.front());
}

uint32_t DataAcquisitionPacketFormat::HeaderSize() const
{
    return LengthPrefixSize;
}

uint32_t DataAcquisitionPacketFormat::PayloadSize(std::span<const uint8_t> header) const
{
    BinaryReader reader(header);
    // What remains of the header counts as payload here: a REV-500 packet with 1428 bytes of
    // frames gives 24 + 1428 - 8 = 1444.
    return DataAcquisitionPacketLength(reader) - LengthPrefixSize;
}

} // namespace Vibrometer::IO
