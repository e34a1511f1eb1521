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

    /// How many bytes from its start tell whether a packet can begin there; no packet that can is shorter.
    virtual uint32_t LeadSize() const { return HeaderSize(); }
    /// Whether a packet can begin with these LeadSize bytes. This is how a stream that is out of step is found.
    virtual bool CanBegin(std::span<const uint8_t> /*lead*/) const { return true; }
};

} // namespace Vibrometer::IO
