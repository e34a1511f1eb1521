#include "simulator/vibrometer/streaming_controller.h"

#include <algorithm>
#include <stdexcept>

namespace sim::vibrometer {
namespace {

using namespace std::chrono_literals;

constexpr int16_t None_Active = -1;

int32_t Number_In(const Value& value)
{
    return value.Elements<int32_t>().at(0);
}

} // namespace

Item daq::Active(Channel_Type type)
{
    static const std::map<Channel_Type, int> tags{
        {One_Bit, 24}, {Velocity, 25}, {Displacement, 26}, {Acceleration, 27}, {Nine_Bit, 28}};
    return {18, 0, 978, tags.at(type)};
}

Streaming_Controller::Streaming_Controller(int16_t format, Transport transport, const std::string& address)
    : Controller(format == 4 ? Model::RAZ_E_110 : Model::REV_500, address), format_(format == 30 ? 3 : format),
      transport_(transport)
{
    Define(daq::Data_Format, Int16(format));
    Define_Item_List(daq::Mode, {"Off", "DAQ"});
    if (transport == Transport::TCP)
        Define(daq::Over_TCP, Int16(1));
    if (format == 4)
        Define_RAZ_E_110_Settings();
    Plug_In();
    On_Set(daq::Mode, [this](const Value& index) { Switch_Mode(index == Int16(1)); });
}

Streaming_Controller::~Streaming_Controller()
{
    On_Set(daq::Mode, {});
}

void Streaming_Controller::Define_RAZ_E_110_Settings()
{
    Define(daq::Base_Rate, Int32(50'000));
    Define(daq::Signal_Rate, Int32(200'000));
    Define(daq::Stream_ID, Int32(0x12345678));
    Define_Item_List(daq::Stream_Mode, {"Streaming", "Block"});
    Define(daq::Block_Size, Int32(1000));
    Offer(Velocity, {0});
    Offer(Nine_Bit, {0});
    for (const Channel_Type type : {Displacement, Acceleration, One_Bit})
        Offer(type, {None_Active});
}

void Streaming_Controller::Offer(Channel_Type type, const std::vector<int16_t>& active, int16_t count, int16_t limit)
{
    const Item item = daq::Active(type);
    if (std::ranges::count(offered_tags_, item.tag) == 0)
        offered_tags_.push_back(static_cast<int16_t>(item.tag));
    Define(daq::Offered_Tags, Int16s(offered_tags_));
    Define(item, Int16s(active));
    Define(item, Int16(count), Verb::Get_Value_List);
    Define(item, Int16(limit), Verb::Get_Dev_Info);
}

void Streaming_Controller::Switch_Mode(bool on)
{
    if (format_ == 4 && on) {
        const std::scoped_lock lock(run_mutex_);
        stream_id_ = Number_In(Current(daq::Stream_ID));
        samples_per_frame_ = Number_In(Current(daq::Signal_Rate)) / Number_In(Current(daq::Base_Rate));
        active_.clear();
        for (const Channel_Type type : {Velocity, Nine_Bit, One_Bit, Displacement, Acceleration}) {
            const Value numbers = Current(daq::Active(type));
            if (!numbers.bytes.empty() && numbers != Int16(None_Active))
                active_.insert(type);
        }
    } else if (format_ == 4) {
        Define(daq::Stream_ID, Int32(Number_In(Current(daq::Stream_ID)) + 1));
    }
    on_ = on;
}

Stream_Packet Streaming_Controller::Next_Packet(uint32_t frame_count)
{
    const std::scoped_lock lock(run_mutex_);
    Stream_Packet packet{.format = format_, .counter = next_counter_++, .stream_id = stream_id_};
    if (format_ == 4) {
        packet.payload = RAZ_E_110_Frames(next_frame_, frame_count, active_, samples_per_frame_);
        next_frame_ += frame_count;
    } else {
        packet.payload = REV_500_Frames(next_frame_);
        next_frame_ += REV_500_Frames_Per_Packet;
    }
    return packet;
}

void Streaming_Controller::Send(std::span<const uint8_t> bytes)
{
    if (!Try_Send(bytes, 30s))
        throw std::runtime_error("the host does not take the stream of " + Address());
}

void Streaming_Controller::Send_Next(int packet_count)
{
    for (int k = 0; k < packet_count; ++k)
        Send(Next_Packet());
}

void Streaming_Controller::Run_Freely()
{
    free_run_ = std::jthread([this](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            if (on_)
                Try_Send(Next_Packet().Encode(), 0ms);
            std::this_thread::sleep_for(1ms);
        }
    });
}

void Streaming_Controller::Cut_Connection()
{
    const std::scoped_lock lock(link_mutex_);
    link_->Cut();
}

void Streaming_Controller::Unplug()
{
    const std::scoped_lock lock(link_mutex_);
    link_.reset();
}

void Streaming_Controller::Plug_In()
{
    const std::scoped_lock lock(link_mutex_);
    link_ = Stream_Link::Open(transport_, Address());
}

bool Streaming_Controller::Try_Send(std::span<const uint8_t> bytes, std::chrono::milliseconds patience)
{
    const std::scoped_lock lock(link_mutex_);
    return link_ && link_->Send(bytes, patience);
}

} // namespace sim::vibrometer
