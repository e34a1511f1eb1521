// The socket through which a vibrometer controller's measurements leave.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sim::vibrometer {

constexpr uint16_t Stream_Port = 60113;

enum class Transport { TCP, UDP };

/// For one thread at a time.
class Stream_Link {
public:
    /// TCP listens on the address. UDP sends from it, to the host on 127.0.0.1.
    static std::unique_ptr<Stream_Link> Open(Transport transport, const std::string& address);

    virtual ~Stream_Link() = default;

    /// One datagram, or bytes for the newest connection. Tells whether they left: the host may have gone, or not have
    /// connected in the time given.
    virtual bool Send(std::span<const uint8_t> bytes, std::chrono::milliseconds patience) = 0;

    /// Closes the TCP connection. Further ones are accepted.
    virtual void Cut() {}
};

} // namespace sim::vibrometer
