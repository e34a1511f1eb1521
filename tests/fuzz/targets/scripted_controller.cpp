/*
 * Puts a scripted vibrometer controller behind the library's communication interface. Connect
 * wraps a Script in a link; each packet that the library sends is parsed and handed to the script,
 * whose replies are queued and read back in order. Answer supplies the values for sound replies
 * from a Stream_Settings, so a script need only spoil what it wants to test.
 */
#include "tests/fuzz/targets/scripted_controller.h"

#include "simulator/vibrometer/streaming_controller.h"
#include "simulator/vibrometer/wire.h"
#include "tests/fuzz/targets/targets.h"
#include "vibrometer_io/command/communication.h"

namespace qmb::fuzz {
namespace {

using namespace sim::vibrometer;

constexpr int Name = 6;
constexpr int Device_List = 32;
constexpr int Supported_Commands = 34;
constexpr int16_t Output_Active = 796;
constexpr int First_Channel_Tag = 24;

class Scripted_Link final : public Vibrometer::IO::ICommunication {
public:
    explicit Scripted_Link(Script script) : script_(std::move(script)) {}

    void Send(std::span<const uint8_t> packet) override
    {
        const auto request = Parse_Request({packet.begin(), packet.end()});
        Require(request.has_value(), "every request is well-formed");
        // The script may return several packets or none. With none, and nothing left in the queue,
        // the next Receive returns an empty packet.
        for (Bytes& reply : script_(*request))
            replies_.push_back(std::move(reply));
    }

    std::vector<uint8_t> Receive() override
    {
        if (replies_.empty())
            return {};
        Bytes reply = std::move(replies_.front());
        replies_.pop_front();
        return reply;
    }

    std::wstring GetRemoteAddress() const override { return L"127.0.0.2"; }
    uint16_t GetLocalPort() const override { return 50'000; }

private:
    Script script_;
    std::deque<Bytes> replies_;
};

// Getting tag 24 + k answers 0 if bit k of active_types is set and -1 if not. The default 0x12 has
// bits 1 and 4 set, so tags 25 and 28 give 0, and 24, 26 and 27 give -1. Getting a tag outside 24
// to 28 lists all five.
Value Channel_Answer(const Request& request, const Stream_Settings& stream)
{
    const int type = request.item.tag - First_Channel_Tag;
    if (request.verb != Verb::Get)
        return Int16(1);
    if (type < 0 || type > 4)
        return Int16s({24, 25, 26, 27, 28});
    return Int16((stream.active_types >> type & 1) != 0 ? 0 : -1);
}

} // namespace

Value Answer(const Request& request, const Stream_Settings& stream)
{
    if (request.verb == Verb::Set)
        return Text("*");

    switch (request.item.command) {
    case Name:
        return Text("Controller", Type::Latin_1);
    case Device_List:
        return Int16s({1, 2, 7, 9, 18});
    case Supported_Commands:
        // Without selectable channels a 0 takes the place of the command, so the list keeps its
        // length of two.
        return Int16s(
            {Output_Active, static_cast<int16_t>(stream.selectable_channels ? daq::Offered_Tags.command : 0)});
    case Output_Active:
        return Int16(1);
    case daq::Offered_Tags.command:
        return Channel_Answer(request, stream);
    case daq::Data_Format.command:
        return Int16(stream.format);
    case daq::Base_Rate.command:
        return Int32(stream.base_rate);
    case daq::Signal_Rate.command:
        return Int32(stream.signal_rate);
    case daq::Block_Size.command:
        return Int32(stream.block_size);
    case daq::Stream_ID.command:
        return Int32(Stream_ID);
    case daq::Stream_Mode.command:
        return request.verb == Verb::Get ? Int16(stream.block_size != 0) : Text("Continuous,Block");
    }
    // Anything else is an item list.
    if (request.verb == Verb::Get_Value_List)
        return Text("1 m/s,10 mm/s,5 \xC2\xB5m,1.5 MHz");
    // The text above has four items, and so has this list of numbers; the current value, 1, is one
    // of them.
    return request.verb == Verb::Get ? Int16(1) : Int16s({0, 1, 2, 3});
}

Vibrometer::IO::Controller Connect(Script script)
{
    // The link never waits, so this length costs no time.
    constexpr float Timeout_Seconds = 1000;
    return {Timeout_Seconds, std::make_unique<Scripted_Link>(std::move(script))};
}

} // namespace qmb::fuzz
