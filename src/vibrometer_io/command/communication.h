#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Vibrometer::IO {

/// Carries whole packets to and from one controller. All its I/O runs on the calling thread, one call at a time.
class ICommunication {
public:
    virtual ~ICommunication() = default;

    virtual void Send(std::span<const uint8_t> packet) = 0;
    /// One whole packet, or nothing when the timeout ran out.
    virtual std::vector<uint8_t> Receive() = 0;

    /// Empty on a serial port.
    virtual std::wstring GetRemoteAddress() const = 0;
    /// 0 on a serial port.
    virtual uint16_t GetLocalPort() const = 0;

    /// The time limit of each read, in seconds.
    void SetTimeout(float seconds) { timeout_ = seconds; }
    float GetTimeout() const { return timeout_; }

private:
    float timeout_ = 2.0F;
};

} // namespace Vibrometer::IO
