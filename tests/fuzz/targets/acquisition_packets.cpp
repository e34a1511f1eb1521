// A measurement stream of any packets, from the buffer that takes them to the samples that the host extracts.
#include <algorithm>
#include <utility>

#include "simulator/vibrometer/stream_packet.h"
#include "simulator/vibrometer/wire.h"
#include "tests/fuzz/targets/scripted_controller.h"
#include "tests/fuzz/targets/targets.h"
#include "vibrometer_io/acquisition/acquisition_buffer.h"
#include "vibrometer_io/acquisition/raze110_deinterlacer.h"
#include "vibrometer_io/acquisition/rev500_deinterlacer.h"

namespace qmb::fuzz {
namespace {

using namespace sim::vibrometer;
using namespace Vibrometer::IO;

constexpr int16_t RAZ_E_110_Format = 4;

// The format must be set before the call, since it decides whether a byte is read for the channel
// choice: format 4 skips the flag. A zero byte, which an exhausted input also gives, sets every
// bit of the active types.
void Choose_Layout(Stream_Settings& stream, Input& input)
{
    stream.selectable_channels = stream.format == RAZ_E_110_Format || input.Flag();
    stream.active_types = ~input.Byte();
    // Either any integer, zero and negative ones included, or one to eight times the base rate: a
    // byte of 10 gives 1 + 10 % 8, three times.
    stream.signal_rate = input.Flag() ? input.Integer() : stream.base_rate * static_cast<int32_t>(1 + input.Below(8));
    stream.block_size = input.Integer();
}

std::unique_ptr<IDeinterlacer> Layout_Of(Controller& controller, int16_t format)
{
    if (format == RAZ_E_110_Format)
        return std::make_unique<RAZE110Deinterlacer>(controller);
    return std::make_unique<REV500Deinterlacer>(controller);
}

// The controller's answers are made from stream_ through the captured this, so the object must
// stay where it was built. stream_, controller_ and capacity_ must be declared before buffer_,
// which is built from them.
class Stream_Run {
public:
    explicit Stream_Run(Input& input)
        : input_(input), stream_(First_Settings(input)), controller_(Connect([this](const Request& request) {
              return std::deque{Response_Packet(request.command_number, Answer(request, stream_))};
          })),
          capacity_(static_cast<uint32_t>(input.Unsigned(2) % 2048)),
          buffer_(capacity_, Layout_Of(controller_, stream_.format))
    {
        buffer_.Stop();
    }

    // An exception ends this step alone: the check is skipped, and the next step goes on with the
    // same buffer. Receive stands twice in the table, so packets come more often than any other
    // step.
    void Step()
    try {
        constexpr void (Stream_Run::*steps[])() = {&Stream_Run::Receive, &Stream_Run::Receive,    &Stream_Run::Read,
                                                   &Stream_Run::Extract, &Stream_Run::Next_Block, &Stream_Run::Restart};
        (this->*input_.One_Of(steps))();
        Require(buffer_.AvailableSamples() <= capacity_, "no more frames wait than the buffer holds");
    } catch (const std::exception&) {
        // How the library refuses a call below its exports.
    }

private:
    static Stream_Settings First_Settings(Input& input)
    {
        constexpr int16_t formats[] = {RAZ_E_110_Format, 3, 5, 30};
        // The format is fixed here for the whole run. A restart changes only the other settings,
        // so the deinterlacer from Layout_Of still fits.
        Stream_Settings stream{.format = input.One_Of(formats)};
        Choose_Layout(stream, input);
        return stream;
    }

    /// Only the host's thread makes room, and here there is no other: a stopped buffer does not wait for it.
    void Restart()
    {
        // The settings change before the reset, so that whatever the controller is asked from then
        // on is answered with the new ones.
        Choose_Layout(stream_, input_);
        buffer_.Reset();
        buffer_.Stop();
    }

    Bytes Next_Packet()
    {
        const IDeinterlacer& layout = buffer_.Deinterlacer();
        const size_t frames = stream_.format == RAZ_E_110_Format ? input_.Byte() : REV_500_Frames_Per_Packet;
        // Zero keeps the packets consecutive. A negative value wraps in unsigned arithmetic and so
        // steps back: 5 and -1 send 4, and leave 5 for the next packet.
        counter_ += input_.Integer();
        Stream_Packet packet{.format = static_cast<uint16_t>(layout.DataFormat()),
                             .kind = static_cast<uint8_t>(Stream_Packet::Data + input_.Below(8)),
                             .counter = counter_++,
                             .stream_id = Stream_ID};
        packet.payload.assign(frames * layout.BytesPerSample(), input_.Byte());
        return packet.Encode();
    }

    void Receive()
    {
        Bytes packet = Next_Packet();
        input_.Scribble_On(std::as_writable_bytes(std::span(packet)));
        // A cut packet keeps at most 255 bytes, and none if the length byte is zero.
        if (input_.Flag())
            packet = Bytes(packet.data(), packet.data() + std::min<size_t>(input_.Byte(), packet.size()));
        buffer_.ProcessPacket(packet);

        const DataAcquisitionPacketFormat framing;
        Require(framing.PayloadSize(packet) <= MaxPacketSize, "a TCP stream cannot announce a packet of any size");
    }

    void Read()
    {
        // A negative integer becomes a huge count, -1 for example 4294967295.
        const auto count = static_cast<uint32_t>(input_.Integer());
        if (input_.Flag())
            buffer_.Read(count, std::chrono::milliseconds{0}, data_);
        else
            buffer_.ReadAvailable(count, data_);
        Require(data_.SampleCount() <= count, "a read takes no more than was asked for");
    }

    template <typename Sample>
    void Extract_As()
    {
        const Channel channel{static_cast<ChannelType>(input_.Below(8)), input_.Integer()};
        const SampleAspect aspect = input_.Flag() ? SampleAspect::Overrange : SampleAspect::Value;
        // The span is exactly as long as announced or one sample longer. Its elements start at
        // zero, so one that Extract leaves untouched still passes the check on flags.
        std::vector<Sample> samples(data_.ExtractedSampleCount(channel) + input_.Below(2));
        data_.Extract(channel, aspect, std::span(samples));
        if (aspect == SampleAspect::Overrange)
            Require(std::ranges::all_of(samples, [](Sample flag) { return flag == 0 || flag == 1; }),
                    "flags are flags");
    }

    void Extract()
    {
        constexpr void (Stream_Run::*types[])() = {&Stream_Run::Extract_As<int32_t>, &Stream_Run::Extract_As<int16_t>,
                                                   &Stream_Run::Extract_As<uint16_t>, &Stream_Run::Extract_As<uint8_t>};
        (this->*input_.One_Of(types))();
    }

    void Next_Block() { buffer_.NextBlock(); }

    // A reference, since Acquisition_Packets tests the same input for its end between steps.
    Input& input_;
    Stream_Settings stream_;
    Controller controller_;
    uint32_t capacity_;
    AcquisitionBuffer buffer_;
    MeasurementData data_;
    uint64_t counter_ = 0;
};

} // namespace

void Acquisition_Packets(Input input)
try {
    Stream_Run run(input);
    for (int steps = 0; steps < 24 && !input.Ended(); ++steps)
        run.Step();
} catch (const std::exception&) {
    // The controller's settings were refused.
}

} // namespace qmb::fuzz
