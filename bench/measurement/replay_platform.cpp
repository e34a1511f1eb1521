/*
 * Stands in for the operating system beneath the driver, with one USB tester whose answers are
 * computed or constant. Opening any listed interface makes a new device without state, so reads
 * can come in any order and number and still give the same bytes. Sleeps return at once and are
 * only added to bench::Time_Waited, which the hysteresis benchmark clears and reads.
 */
#include "bench/measurement/replay_platform.h"

#include <algorithm>
#include <array>

#include "hardware_settings.h"
#include "platform/host.h"
#include "platform/usb.h"

namespace qmb::platform {
namespace {

constexpr std::array<uint8_t, 18> Device_Descriptor{18, 1, 0, 2, 0, 0, 0, 64, 0, 0, 0x73, 0xFE, 7, 0, 0, 0, 0, 1};

constexpr auto Data_Packet = [] {
    // For 1000 counts this is 0x203E8. The packet repeats its three bytes, lowest first: E8, 03,
    // 02. As 512 is not a multiple of 3, it ends after E8, 03.
    constexpr uint32_t code = bench::Replayed_Counts ^ 0x20000;
    std::array<uint8_t, 512> packet{};
    for (size_t k = 0; k < packet.size(); ++k)
        packet[k] = static_cast<uint8_t>(code >> (8 * (k % 3)));
    return packet;
}();

// Copies from the start on each call and stops at the shorter of the two, so a large buffer gets a
// short transfer rather than an overrun.
size_t Replay(std::span<const uint8_t> recording, std::span<uint8_t> data)
{
    const size_t length = std::min(recording.size(), data.size());
    std::copy_n(recording.begin(), length, data.begin());
    return length;
}

class Replay_Device final : public Usb_Device {
public:
    Transferred Vendor_In(Vendor_Request request, std::span<uint8_t> data) override
    {
        constexpr uint8_t Bus_Status = 0x22; // Nothing on the accessory bus acknowledges.
        // The comparison gives the byte itself: 1 throughout for a bus status, 0 for any other
        // request.
        std::ranges::fill(data, request.request == Bus_Status);
        return data.size();
    }
    Transferred Vendor_Out(Vendor_Request, std::span<const uint8_t> data) override { return data.size(); }
    Transferred Read_Descriptor(Descriptor_Type, std::span<uint8_t> data) override
    {
        return Replay(Device_Descriptor, data);
    }
    std::optional<Usb_Pipe> Query_Pipe(uint8_t) override { return Usb_Pipe{0x86, true, Data_Packet.size()}; }
    Transferred Read_Pipe(uint8_t, std::span<uint8_t> data, std::chrono::milliseconds) override
    {
        return Replay(Data_Packet, data);
    }
    Transferred Write_Pipe(uint8_t, std::span<const uint8_t>, std::chrono::milliseconds) override { return {}; }
};

} // namespace

std::vector<std::string> List_Usb_Interfaces(std::string_view interface_guid, size_t)
{
    // Exactly one interface for the tester's GUID, and an empty list for any other.
    return std::vector<std::string>(interface_guid == Tester_Interface_Guid ? 1 : 0, "tester");
}

std::unique_ptr<Usb_Device> Open_Usb_Device(const std::string&)
{
    return std::make_unique<Replay_Device>();
}

void Sleep(std::chrono::milliseconds duration)
{
    bench::Time_Waited += duration;
}

void Show_Message(const char*, const char*, Icon) {}

std::optional<std::string> Read_Firmware_File(const std::string&)
{
    return ":0200000080FE80\n:00000001FF\n";
}

} // namespace qmb::platform

void set_stop_lbl(const char*) {}
void set_stopped(uint8_t*) {}
void start_stop() {}
void update_stop() {}
void stop_stop() {}
