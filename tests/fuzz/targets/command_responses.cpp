// A vibrometer controller that may answer anything, under the exports that ask it.
#include <gsl/util>

#include <cstring>

#include "Vib.h"
#include "simulator/vibrometer/wire.h"
#include "tests/fuzz/targets/scripted_controller.h"
#include "tests/fuzz/targets/targets.h"
#include "vibrometer/range_names.h"
#include "vibrometer_io/acquisition/raze110_deinterlacer.h"
#include "vibrometer_io/acquisition/rev500_deinterlacer.h"
#include "vibrometer_io/c_api/connection_entry.h"
#include "vibrometer_io/command/base64.h"
#include "vibrometer_io/command/message.h"

namespace qmb::fuzz {
namespace {

using namespace sim::vibrometer;
namespace IO = Vibrometer::IO;

// The setting that most calls ask for: the velocity decoder's range.
constexpr int32_t Device = 7;
constexpr int32_t Command = 10;

/// What a serial line and a TCP stream each do with a packet's bytes before they hand it on.
Bytes Through_Transports(const Bytes& packet, Input& input)
{
    // The damage is done to the encoded line, without its last byte, so the decoder meets spoiled
    // text before the framing meets spoiled bytes. The payload size is asked for only to run that
    // code on them; its result is dropped.
    Bytes line = To_Line(packet);
    line.pop_back();
    input.Scribble_On(std::as_writable_bytes(std::span(line)));
    Bytes decoded = IO::Base64Decode(std::string(line.begin(), line.end()));
    IO::MsgPacketFormat{}.PayloadSize(decoded);
    return decoded;
}

// Makes the controller's reply to one request, usually starting from the honest answer. Of the 16
// choices, 0 and 9 to 15 leave that answer alone, so half of the byte values keep the exchange
// going.
std::deque<Bytes> Respond(const Request& request, const Stream_Settings& stream, Input& input)
{
    Value value = Answer(request, stream);
    // Captures the value by reference and encodes it only when called, so the cases below can
    // change the value first and still send a well-formed packet.
    const auto packet = [&] { return Response_Packet(request.command_number, value); };

    switch (input.Below(16)) {
    case 1:
        input.Scribble_On(std::as_writable_bytes(std::span(value.bytes)));
        break;
    case 2:
        value.bytes = input.Bytes();
        break;
    case 3:
        // The braces fix the order of the two reads, type before content. The type is any number
        // from 0 to 13 and need not suit the bytes.
        value = {static_cast<Type>(input.Below(14)), input.Bytes()};
        break;
    case 4:
        value = Text('#' + input.Text(), Type::Latin_1);
        break;
    case 5: {
        // Here the finished packet is damaged, its framing included, whereas case 1 spoils only
        // the value inside it.
        Bytes spoiled = packet();
        input.Scribble_On(std::as_writable_bytes(std::span(spoiled)));
        return {spoiled};
    }
    case 6:
        // The proper answer follows the stray bytes, so the host can still find it if it skips
        // what does not belong.
        return {input.Bytes(), packet()};
    case 7:
        // First an answer under another command number, cut to 16 bits so that -1 becomes 65535,
        // then the one that was asked for.
        return {Response_Packet(static_cast<uint16_t>(input.Integer()), value), packet()};
    case 8:
        return {Through_Transports(packet(), input)};
    }
    return {packet()};
}

/// `size` is that of the host's buffer, or a channel type.
using Call = void (*)(int32_t link, uint32_t size);

template <auto Get>
void Get_Text(int32_t link, uint32_t size)
{
    // Filled with a letter because a vector's usual zeros would pass for a terminator that the
    // export never wrote. With a size of 0 there is no room for one, so success would then fail
    // the check.
    std::vector<char> text(size, 'x');
    if (Get(link, Device, 0, Command, text.data(), size) == VibStatusSuccess)
        Require(std::memchr(text.data(), 0, size) != nullptr, "a text is terminated");
}

// The status is ignored and the number never read: the call itself is what is tried.
template <auto Get, typename Number>
void Get_Number(int32_t link, uint32_t)
{
    Number number;
    Get(link, Device, 0, Command, &number);
}

// The vector has exactly the announced capacity, so a write past it leaves the allocation. The
// count is checked only on success.
template <typename Element>
void Unpack(int32_t (*get)(int32_t, Element*, uint32_t*, uint32_t), int32_t payload, uint32_t capacity)
{
    std::vector<Element> elements(capacity);
    uint32_t count = 0;
    if (get(payload, elements.data(), &count, capacity) == VibStatusSuccess)
        Require(count <= capacity, "no more elements than there is room for");
}

// The payload stays 0 if the request fails, and the readers are called with it all the same. Each
// element type is tried on the one payload, so at least some do not match what it holds. Sending
// it back must come before it is freed.
template <auto Get>
void Get_Payload(int32_t link, uint32_t size)
{
    int32_t payload = 0;
    Get(link, Device, 0, Command, &payload);
    Unpack(VibGetUInt8FromPayload, payload, size);
    Unpack(VibGetInt16FromPayload, payload, size);
    Unpack(VibGetUInt16FromPayload, payload, size);
    Unpack(VibGetInt32FromPayload, payload, size);
    Unpack(VibGetUInt32FromPayload, payload, size);
    Unpack(VibGetFloatFromPayload, payload, size);
    Unpack(VibGetDoubleFromPayload, payload, size);
    VibGetCStrFromPayload(payload, std::vector<char>(size).data(), size);
    VibSendSet(link, Device, 0, Command, payload);
    VibFreePayload(payload);
}

void Ask_About_Device(int32_t link, uint32_t)
{
    bool answer;
    int16_t limit;
    VibHasDevice(link, Device, 0, &answer);
    VibHasCommand(link, Device, 0, Command, &answer);
    VibSendGetDevInfoRange(link, Device, 0, Command, &limit, &limit);
    VibItemListIsItemAvailable(link, Device, 0, Command, "10 mm/s", &answer);
}

void Ask_About_Channel(int32_t link, uint32_t size)
{
    // The size stands in for a channel type here, brought into 0 to 7: a size of 13 asks about
    // type 5.
    const auto type = static_cast<int32_t>(size % 8);
    bool answer;
    int32_t count;
    VibChannelActivationIsChannelTypeSupported(link, type, &answer);
    VibChannelActivationIsChannelAvailable(link, type, 0, &answer);
    VibChannelActivationIsChannelEnabled(link, type, 0, &answer);
    VibChannelActivationMaxChannelCount(link, type, &count);
}

// Works below the exports, so an exception from the list or from a name's parser leaves through
// the caller and ends the run. An even size reads the names as for TCP, an odd one not.
void Read_Range_Names(int32_t link, uint32_t size)
{
    const bool tcp = size % 2 == 0;
    const IO::ItemList list(IO::FindConnection(link).GetController(), {IO::DeviceType{Device}},
                            IO::DeviceCommand{Command});
    for (const std::wstring& name : list.GetAvailableItems()) {
        Velocity_Per_Volt(name, tcp);
        Displacement_Per_Volt(name, tcp);
        Bandwidth_Value(name, tcp);
    }
}

// The layout lives for this one statement. As with the range names, a refusal is thrown to
// Command_Responses.
template <typename Deinterlacer>
void Read_Layout(int32_t link, uint32_t)
{
    Deinterlacer(IO::FindConnection(link).GetController()).UpdateActiveChannels();
}

// An input picks an entry by a byte modulo the table's length, so adding, removing or moving one
// changes what stored inputs mean. With 21 entries a byte of 21 picks the first; with 22 it would
// pick the last.
constexpr Call Calls[] = {
    Get_Text<VibSendGetString>,
    Get_Text<VibItemListGetAllItems>,
    Get_Text<VibItemListGetAvailableItems>,
    Get_Text<VibItemListGetCurrentItem>,
    Get_Number<VibSendGetInt16, int16_t>,
    Get_Number<VibSendGetInt32, int32_t>,
    Get_Number<VibSendGetFloat, float>,
    Get_Payload<VibSendGet>,
    Get_Payload<VibSendGetDevInfo>,
    Get_Payload<VibSendGetValueList>,
    Ask_About_Device,
    Ask_About_Channel,
    Read_Range_Names,
    Read_Layout<IO::RAZE110Deinterlacer>,
    Read_Layout<IO::REV500Deinterlacer>,
    [](int32_t link, uint32_t) { VibSendSetString(link, Device, 0, Command, "\xC2\xB5m"); },
    [](int32_t link, uint32_t) { VibItemListSetCurrentItem(link, Device, 0, Command, "10 mm/s"); },
    [](int32_t link, uint32_t type) { VibChannelActivationEnableChannel(link, static_cast<int32_t>(type % 8), 0); },
    [](int32_t link, uint32_t type) { VibChannelActivationDisableChannel(link, static_cast<int32_t>(type % 8), 0); },
    [](int32_t link, uint32_t) { VibChannelActivationDisableAllChannels(link); },
    [](int32_t, uint32_t size) { VibLastCommunicationStatus(std::vector<char>(size).data(), size); },
};

} // namespace

void Command_Responses(Input input)
try {
    const Stream_Settings stream{.format = static_cast<int16_t>(input.Flag() ? 3 : 4),
                                 .selectable_channels = !input.Flag()};
    // The responder holds references to the stream and the input and reads from that same input,
    // so the bytes of calls and replies interleave in the order in which the host asks.
    const int32_t link = IO::ConnectionRegistry().Insert(
        Connect([&](const Request& request) { return Respond(request, stream, input); }));
    // Declared after the stream, so it closes the connection while what the responder refers to
    // still exists, also when a call throws.
    const auto close = gsl::finally([&] { VibCloseCommunication(link); });

    for (int calls = 0; calls < 8 && !input.Ended(); ++calls) {
        // Chosen in a statement of its own, so that the byte for the call is read before the byte
        // for its size.
        const Call call = input.One_Of(Calls);
        call(link, input.Byte());
    }
} catch (const std::exception&) {
    // How the library refuses an answer below its exports.
}

} // namespace qmb::fuzz
