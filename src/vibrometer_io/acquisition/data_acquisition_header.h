// The packets of a measurement stream: a header in one of two layouts, then interleaved frames or an error code.
#pragma once

#include "vibrometer_io/command/binary_reader.h"
#include "vibrometer_io/command/network_packet_format.h"

#include <string>

namespace Vibrometer::IO {

/// The first field of every packet, and the value of the controller's data format setting.
enum class DataAcquisitionProtocolType : uint16_t {
    Rev500 = 3,
    RazE110 = 4,
    Rev500Fast = 5,
    Rev500Alias = 30, ///< As a setting only: the packets say Rev500.
};

enum class PacketKind : uint8_t { Data = 1, Error = 5, OtherData = 6, Skipped = 7 };

struct DataAcquisitionHeader {
    DataAcquisitionProtocolType protocolType{};
    uint32_t payloadLength = 0;
    PacketKind kind{};
    uint64_t counter = 0;
    uint32_t streamId = 0; ///< REV-500 packets have none.
};

/// Leaves the reader on the first byte of the payload.
DataAcquisitionHeader LoadDataAcquisitionHeader(BinaryReader& reader);

/// What the payload of an error packet says.
std::string AcquisitionErrorText(std::span<const uint8_t> payload);

class DataAcquisitionPacketFormat final : public INetworkPacketFormat {
public:
    /// Only as much of the header as tells the length of the packet, in either layout.
    uint32_t HeaderSize() const override;
    uint32_t PayloadSize(std::span<const uint8_t> header) const override;
};

} // namespace Vibrometer::IO
