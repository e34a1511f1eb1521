// What the instruments with a USB link of their own share: one bulk pipe each way, a packet out and a packet back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/export_guard.h"
#include "platform/host.h"
#include "platform/usb.h"

namespace qmb {

/// A command code and its arguments, or a reply.
using Accessory_Packet = std::vector<uint8_t>;

/// Every one of these instruments takes its main setting and gives its status under the same codes.
inline constexpr uint8_t Accessory_Set_Command = 0xC0;
inline constexpr uint8_t Accessory_Status_Command = 0xCF;
inline constexpr uint8_t Accessory_Read_Memory_Command = 0xC8;
inline constexpr uint8_t Accessory_Write_Memory_Command = 0xC9;

/// The host's records hold a command as a signed byte: -64 for 0xC0.
constexpr int32_t Record_Command(uint8_t code)
{
    return Sign_Extend(code, 8);
}

inline constexpr std::chrono::milliseconds Accessory_Timeout = 2000ms;

/// Whether a command may be sent again when its write fails. On Windows a write whose handshake was lost cannot be told
/// from one that was never taken, so a command that would do more when it is made twice is sent once.
enum class Repeatable { Yes, No };

/// How an instrument is found, and what it calls its failures.
struct Accessory_Kind {
    std::string_view interface_guid;
    Error::Code not_found;
    Error::Code open_failed;
    Error::Code read_failed;
    Error::Code write_failed;
};

/// An instrument held open for one command. If it could not be opened, every transfer gives that error.
class Accessory_Link {
public:
    /// To the first instrument of its kind.
    explicit Accessory_Link(const Accessory_Kind& kind, std::chrono::milliseconds timeout = Accessory_Timeout);
    Accessory_Link(const Accessory_Kind& kind, const std::string& path);

    [[nodiscard]] Error::Code Open_Error() const { return open_error_; }

    /// Fills the command up with zeros to a whole packet of the OUT pipe.
    Error::Code Send(Accessory_Packet command, Repeatable repeatable = Repeatable::Yes);
    /// The reply to the command `code`, after the time the instrument needs to make it: a packet of the IN pipe whose
    /// first byte echoes the code. Replies to earlier commands that came late are passed over, and those that the
    /// command's repeated writes bring behind it are taken. Empty when the read failed.
    Accessory_Packet Receive(uint8_t code, std::chrono::milliseconds delay = 0ms);

    /// Sends a command and reads its reply into a struct of bytes. A reply too short to fill it is a failed read. The
    /// command is made again when its reply does not come, so it must be one that gives the same when it is repeated.
    template <typename Layout>
    Error::Code Ask(Accessory_Packet command, Layout& reply, std::chrono::milliseconds delay = 0ms)
    {
        static_assert(alignof(Layout) == 1);
        return Exchange(command, {reinterpret_cast<uint8_t*>(&reply), sizeof reply}, delay);
    }

    /// The same for a reply that only acknowledges.
    Error::Code Tell(Accessory_Packet command, std::chrono::milliseconds delay = 0ms);

    Error::Code Read_Identity(uint32_t& product_id, uint32_t& device_version);

private:
    void Open(const std::string& path);
    /// Send's writes, counted among the unanswered ones of the command.
    Error::Code Write(Accessory_Packet command, Repeatable repeatable);
    Accessory_Packet Read_Packet(std::chrono::milliseconds delay);
    /// Reads and drops up to `most` packets, until a read finds none.
    void Drain(int most);
    Error::Code Exchange(const Accessory_Packet& command, Bytes reply, std::chrono::milliseconds delay);

    Accessory_Kind kind_;
    std::chrono::milliseconds timeout_ = Accessory_Timeout;
    Error::Code open_error_ = kind_.not_found;
    std::unique_ptr<platform::Usb_Device> device_;
    std::optional<platform::Usb_Pipe> in_;
    std::optional<platform::Usb_Pipe> out_;
    /// The writes of the last command sent whose replies no read has taken: each may bring one.
    int unanswered_ = 0;
};

template <typename Range>
void Append(Accessory_Packet& packet, const Range& bytes)
{
    for (const auto byte : bytes)
        packet.push_back(static_cast<uint8_t>(byte));
}

/// Runs the body of an instrument's export. A failure is also left in Last_Driver_Error.
template <typename Body>
int32_t Accessory_Export(Body body) noexcept
{
    const Error::Code error = Guarded(Error::Operating_System, [&]() -> Error::Code { return body(); });
    return error != Error::None ? Record_Error(error) : error;
}

} // namespace qmb
