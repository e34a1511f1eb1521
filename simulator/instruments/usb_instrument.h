// What the instruments with a USB link of their own are built from.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "simulator/core/usb_device.h"

namespace sim {

/// Takes whole packets on pipe 01, and holds their replies for pipe 81 in the order of the packets, as its IN endpoint
/// does: a reply that no read took is still there for the next read.
class Usb_Instrument : public Usb_Device {
public:
    explicit Usb_Instrument(std::string_view guid);

    bool Bulk_Out(uint8_t pipe, const Bytes& data) final;
    Reply Bulk_In(uint8_t pipe, size_t length) final;
    /// The reply that the read would have taken is gone.
    void Lose_Reply(uint8_t pipe) final;

    /// That of the last packet.
    uint8_t last_command = 0;

protected:
    /// Nothing for a command without a reply. The packet is at least 64 bytes long.
    virtual Reply Obey(const Bytes& packet) = 0;

private:
    std::deque<Bytes> pending_;
};

struct Thermocouple {
    double tip = 25.0;
    double junction = 20.0;
    unsigned faults = 0;

    /// The converter's word, high byte first.
    [[nodiscard]] Bytes Word() const;
};

/// A displacement sensor, and the buffer in which its instrument keeps what came back over RS232.
struct Philtec_Sensor {
    /// By the first word of the line. The sensor repeats a line that is not here.
    std::map<std::string, std::string> answers{
        {"/getConfig", "getConfig serial 2417 fwVer 3.25 modelCode dd HWcode D-Dx units um\r\n"},
        {"/T", "T out 4.125 OG 61.5 og 12.25\r\n"},
    };
    bool connected = true;
    std::vector<std::string> lines_received;
    std::string answer;

    /// Takes the packet that carries a line.
    void Receive(const Bytes& packet);
    /// The echo, then the buffer from `offset` on. The buffer starts with the length of the answer.
    [[nodiscard]] Bytes Piece(size_t offset) const;
};

/// Writes `bytes` into `packet` from `place` on, lengthening it if need be.
void Put_Bytes(Bytes& packet, size_t place, const Bytes& bytes);
/// `count` bytes from `place` on, or as many of them as there are.
Bytes Slice_Of(const Bytes& bytes, size_t place, size_t count);

} // namespace sim
