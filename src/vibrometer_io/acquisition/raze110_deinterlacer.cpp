/*
 * Works out where each active channel lies in a RAZ-E-110 frame, whose size depends on the sample
 * rates and on what is active. UpdateActiveChannels reads the controller's settings and rebuilds
 * the layout; the other methods answer from that result and the constant channel table. Counts and
 * positions therefore hold only for frames streamed with the settings of the last update.
 */
#include "vibrometer_io/acquisition/raze110_deinterlacer.h"

#include "vibrometer_io/acquisition/channel_activation.h"
#include "vibrometer_io/acquisition/daq_interface.h"
#include "vibrometer_io/command/communication_exception.h"

#include <stdexcept>

namespace Vibrometer::IO {
namespace {

constexpr DeviceCommand SignalSampleRateCommand{918};
constexpr DeviceCommand StreamModeCommand{920};
constexpr DeviceCommand BlockSizeCommand{922};
constexpr DeviceCommand BaseSampleRateCommand{986};
constexpr DeviceCommand StreamIdCommand{988};

// A signal sample shares its 32-bit word with its overrange bit: 0x00012301 holds the value
// 0x00012300 and a set overrange bit.
constexpr uint32_t SignalValueBits = 0xFFFFFF00;
constexpr uint32_t SignalOverrangeBit = 0x00000001;
constexpr ValueRange SignalRange{INT32_MIN, INT32_MAX};

struct ChannelRow {
    ChannelType type;
    ChannelSampleFormat format;
    uint32_t width;
    ValueRange range;
    uint32_t valueBits = UINT32_MAX;
    // Such a channel has one sample in a frame, whatever the signal sample rate.
    bool atBaseRate = false;

    uint32_t SamplesInFrame(uint32_t samplesPerFrame) const { return atBaseRate ? 1 : samplesPerFrame; }
};

/// In the order in which they lie in a frame.
constexpr ChannelRow Channels[] = {
    {ChannelType::OneBit, ChannelSampleFormat::UInt8, sizeof(uint8_t), {0, 1}},
    {ChannelType::Velocity, ChannelSampleFormat::Int32, sizeof(int32_t), SignalRange, SignalValueBits},
    {ChannelType::Displacement, ChannelSampleFormat::Int32, sizeof(int32_t), SignalRange, SignalValueBits},
    {ChannelType::Acceleration, ChannelSampleFormat::Int32, sizeof(int32_t), SignalRange, SignalValueBits},
    {.type = ChannelType::NineBit,
     .format = ChannelSampleFormat::Int16,
     .width = sizeof(int16_t),
     .range = {0, 511},
     .atBaseRate = true},
};

const ChannelRow& RowOf(ChannelType type)
{
    const auto* row = std::ranges::find(Channels, type, &ChannelRow::type);
    if (row == std::end(Channels))
        throw CommunicationException(StatusCode::InvalidArgument, "Channel not supported by RAZ-E-110.");
    return *row;
}

int32_t ReadBaseSampleRate(Controller& controller)
{
    const auto rate = controller.Get<int32_t>(DaqInterface, BaseSampleRateCommand);
    // The rate divides the signal rate in UpdateActiveChannels, so zero must not get through.
    if (rate <= 0)
        throw CommunicationException(StatusCode::RuntimeError, "Impossible base sample rate: " + std::to_string(rate));
    return rate;
}

} // namespace

RAZE110Deinterlacer::RAZE110Deinterlacer(Controller& controller)
    : controller_(&controller), baseSampleRate_(ReadBaseSampleRate(controller)),
      streamMode_(controller, DaqInterface, StreamModeCommand)
{
}

void RAZE110Deinterlacer::UpdateActiveChannels()
{
    // Must precede LayOutFrame, which uses it. At a signal rate of 2500000 and a base rate of
    // 250000 a frame holds 10 samples. The division rounds down, so a signal rate below the base
    // rate gives 0, as does a negative one.
    samplesPerFrame_ = std::max(controller_->Get<int32_t>(DaqInterface, SignalSampleRateCommand) / baseSampleRate_, 0);
    LayOutFrame(DetermineActiveChannelTypes(*controller_));
    streamId_ = controller_->Get<int32_t>(DaqInterface, StreamIdCommand);
    // Outside block mode the size stays empty, even if an earlier update had set one.
    blockSize_.reset();
    if (streamMode_.GetCurrentItem() == L"Block")
        blockSize_ = controller_->Get<int32_t>(DaqInterface, BlockSizeCommand);
}

// Follows the table's order, not that of the active types, and adds no padding. With 10 samples
// per frame and OneBit, Velocity and NineBit active, they start at 0, 10 and 50, and the frame
// ends at 52. A 4-byte sample can thus lie at an unaligned offset.
void RAZE110Deinterlacer::LayOutFrame(const std::vector<ChannelType>& activeTypes)
{
    layout_.clear();
    frameSize_ = 0;
    for (const ChannelRow& row : Channels) {
        if (!Contains(activeTypes, row.type))
            continue;
        const uint32_t count = row.SamplesInFrame(samplesPerFrame_);
        // In 64 bits, since a huge sample count times the width could wrap and pass the size
        // check. A count of 0 is refused only for an active channel; one at the base rate never
        // has it.
        const uint64_t end = frameSize_ + uint64_t{count} * row.width;
        if (count == 0 || end > MaxPacketSize)
            throw CommunicationException(StatusCode::RuntimeError, "The sample rates give an impossible frame size.");
        layout_[row.type] = {.offset = frameSize_, .count = count, .format = row.format, .mask = row.valueBits};
        frameSize_ = static_cast<uint32_t>(end);
    }
}

ValueRange RAZE110Deinterlacer::RangeOf(ChannelType type) const
{
    return RowOf(type).range;
}

uint32_t RAZE110Deinterlacer::SampleCount(ChannelType type, size_t byteCount) const
{
    // Also throws while no channel is active, as the frame size is then 0. In the 52-byte frame
    // above, 520 bytes hold 100 Velocity samples but 10 of NineBit. Whether the type is active is
    // checked by Locate, not here.
    if (frameSize_ == 0 || byteCount % frameSize_ != 0)
        throw std::logic_error("Can't count RAZ-E-110 samples. The data doesn't match the expected format.");
    return byteCount / frameSize_ * RowOf(type).SamplesInFrame(samplesPerFrame_);
}

SampleField RAZE110Deinterlacer::Locate(const Channel& channel, SampleAspect aspect) const
{
    const auto found = layout_.find(channel.type);
    if (found == layout_.end() || channel.number != 0)
        throw CommunicationException(StatusCode::LogicError, "Can't get data from inactive channel type: " +
                                                                 std::to_string(static_cast<int32_t>(channel.type)));
    SampleField field = found->second;
    // Only the mask of this copy changes, because the overrange bit lies in the same word as the
    // value.
    if (aspect == SampleAspect::Overrange)
        field.mask = SignalOverrangeBit;
    return field;
}

} // namespace Vibrometer::IO
