#pragma once

#include <cstdint>
#include <span>

namespace Vibrometer::IO {

/// No packet, header included, is taken above this size: the peer's size field must not be able to exhaust the
/// address space of a 32-bit host.
constexpr uint32_t MaxPacketSize = 64 * 1024 * 1024;

/// Tells a stream transport where its packets end.
class INetworkPacketFormat {
public:
    virtual ~INetworkPacketFormat() = default;

    virtual uint32_t HeaderSize() const = 0;
    /// The number of bytes that follow the header. Throws for a header that makes no sense.
    virtual uint32_t PayloadSize(std::span<const uint8_t> header) const = 0;
};

} // namespace Vibrometer::IO
