// A vibrometer controller with an acquisition interface.
#pragma once

#include "simulator/vibrometer/controller.h"
#include "simulator/vibrometer/stream_link.h"
#include "simulator/vibrometer/stream_packet.h"

#include <atomic>
#include <thread>

namespace sim::vibrometer {

namespace daq {
constexpr Item Mode{18, 0, 86};
constexpr Item Data_Format{18, 0, 592};
constexpr Item Signal_Rate{18, 0, 918};
constexpr Item Stream_Mode{18, 0, 920};
constexpr Item Block_Size{18, 0, 922};
constexpr Item Offered_Tags{18, 0, 978};
constexpr Item Base_Rate{18, 0, 986};
constexpr Item Stream_ID{18, 0, 988};
constexpr Item Over_TCP{1, 0, 816};

/// The numbers of the active channels of a type.
Item Active(Channel_Type type);
} // namespace daq

/// Data format 4 makes an RAZ-E-110: four samples in each of 50000 frames a second, one channel of each type on offer,
/// and velocity and the nine-bit channel active. Any other makes an REV-500, whose channels are fixed.
///
/// Switching to "DAQ" takes up the settings; switching to "Off" moves on to the next stream id. Packets leave when
/// the caller says so, which lets it drop, repeat, reorder and spoil them. Any thread may call.
class Streaming_Controller : public Controller {
public:
    Streaming_Controller(int16_t format, Transport transport, const std::string& address = "127.0.0.2");
    ~Streaming_Controller();

    /// Makes the type selectable: so many channels exist, and so many can be active at once.
    void Offer(Channel_Type type, const std::vector<int16_t>& active, int16_t count = 1, int16_t limit = 1);

    /// The counter signal goes on from packet to packet, and from run to run. An REV-500 ignores the frame count.
    Stream_Packet Next_Packet(uint32_t frame_count = 80);

    /// These wait for the host to connect, and throw when the bytes cannot be sent.
    void Send(std::span<const uint8_t> bytes);
    void Send(const Stream_Packet& packet) { Send(packet.Encode()); }
    void Send_Next(int packet_count);

    /// From now on a packet leaves about every millisecond while the mode is "DAQ".
    void Run_Freely();

    void Cut_Connection();

    /// TCP: refuses connections until Plug_In.
    void Unplug();
    void Plug_In();

private:
    void Define_RAZ_E_110_Settings();
    void Switch_Mode(bool on);
    bool Try_Send(std::span<const uint8_t> bytes, std::chrono::milliseconds patience);

    const uint16_t format_;
    const Transport transport_;
    std::vector<int16_t> offered_tags_;
    std::atomic<bool> on_ = false;

    std::mutex run_mutex_;
    std::set<Channel_Type> active_;
    uint32_t samples_per_frame_ = 0;
    uint32_t stream_id_ = 0;
    uint64_t next_frame_ = 0;
    uint64_t next_counter_ = 0xFFFFFFFE; ///< A receiver must take any first counter, and all 64 bits of it.

    std::mutex link_mutex_;
    std::unique_ptr<Stream_Link> link_;
    std::jthread free_run_;
};

} // namespace sim::vibrometer
