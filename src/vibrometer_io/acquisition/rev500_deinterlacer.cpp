/*
 * Describes the REV-500's fixed 4-byte frame and marks gaps in its stream. Positions, ranges and
 * overrange flags come from a constant table, so the controller is asked only for the data format,
 * once, and for the active channels at each update. The loss control works on whole payloads of
 * 357 frames: received ones get a flag set, and lost ones are replaced by zeros of the same
 * length, which keeps later samples at their place in time.
 */
#include "vibrometer_io/acquisition/rev500_deinterlacer.h"

#include "vibrometer_io/acquisition/channel_activation.h"
#include "vibrometer_io/acquisition/daq_interface.h"
#include "vibrometer_io/command/communication_exception.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace Vibrometer::IO {
namespace {

using Protocol = DataAcquisitionProtocolType;

struct Frame {
    int16_t value;
    uint16_t flags;
};

namespace Flag {
constexpr uint16_t NineBitChannel = 0x01FF;
constexpr uint16_t Received = 0x0800;
constexpr uint16_t AccelerationOverrange = 0x1000;
constexpr uint16_t DisplacementOverrange = 0x2000;
constexpr uint16_t VelocityOverrange = 0x4000; ///< Spoils the other two signals as well.
constexpr uint16_t OneBitChannel = 0x8000;
} // namespace Flag

// 357 frames of 4 bytes are 1428 bytes. Received and lost payloads must both have this length.
constexpr size_t PayloadLength = 357 * sizeof(Frame);
constexpr double BaseSampleRate = 218750.0;
// About 729166.67 Hz. The multiplication is done in floating point, so the fraction is kept.
constexpr double FastBaseSampleRate = BaseSampleRate * 10 / 3;

constexpr SampleField SignalValue{.offset = offsetof(Frame, value), .format = ChannelSampleFormat::Int16};
constexpr ValueRange SignalRange{INT16_MIN, INT16_MAX};

// The flags are read as a signed 16-bit word. The nine-bit mask leaves out the sign bit, so that
// channel stays within 0 to 511.
constexpr SampleField FlagBits(uint16_t mask)
{
    return {.offset = offsetof(Frame, flags), .format = ChannelSampleFormat::Int16, .mask = mask};
}

// For fields that answer yes or no. Their masks, such as 0x8000, are no measure of the value, and
// the channels that use them range from 0 to 1.
constexpr SampleField AnyFlag(uint16_t mask)
{
    SampleField field = FlagBits(mask);
    field.isFlag = true;
    return field;
}

struct ChannelRow {
    ChannelType type;
    ValueRange range;
    SampleField value;
    // Stays 0 for channels that are no signals. MeasurementData::Extract refuses their overrange
    // before it asks for a position.
    uint16_t overrangeFlags = 0;
};

// The three signals share one value field, so the frame alone can't tell which of them it carries;
// Locate relies on the active channels for that. A flags word of 0x4000 is an overrange for all
// three, 0x2000 for Displacement alone.
constexpr ChannelRow Channels[] = {
    {ChannelType::Received, {0, 1}, AnyFlag(Flag::Received)},
    {ChannelType::Velocity, SignalRange, SignalValue, Flag::VelocityOverrange},
    {ChannelType::NineBit, {0, Flag::NineBitChannel}, FlagBits(Flag::NineBitChannel)},
    {ChannelType::OneBit, {0, 1}, AnyFlag(Flag::OneBitChannel)},
    {ChannelType::Displacement, SignalRange, SignalValue, Flag::DisplacementOverrange | Flag::VelocityOverrange},
    {ChannelType::Acceleration, SignalRange, SignalValue, Flag::AccelerationOverrange | Flag::VelocityOverrange},
};

const ChannelRow& RowOf(ChannelType type, const char* refusal = "Channel type not supported for static deinterlacing.")
{
    const auto* row = std::ranges::find(Channels, type, &ChannelRow::type);
    if (row == std::end(Channels))
        throw CommunicationException(StatusCode::InvalidArgument, refusal);
    return *row;
}

/// Lost frames read 0 on every channel. Those that did arrive get the flag that says so.
class StaticDataLossControl final : public IDataLossControl {
public:
    // The payload must not lie in `marked`: the resize may move that storage, and the copy takes
    // its two ranges as not overlapping.
    void MarkAsReceived(std::span<const uint8_t> payload, std::vector<uint8_t>& marked) const override
    {
        if (payload.size() != PayloadLength)
            throw std::logic_error(
                "The received payload does not match the specified length defined in the channel policy.");
        marked.resize(PayloadLength);
        CopyMarked(payload.data(), marked.data());
    }

    std::span<const uint8_t> LostPayload() const override
    {
        // Static, so the span stays valid after the call. Its Received flag is clear in every
        // frame.
        static constexpr std::array<uint8_t, PayloadLength> zeros{};
        return zeros;
    }

private:
    static void CopyMarked(const uint8_t* __restrict source, uint8_t* __restrict destination)
    {
        // Taken from a Frame in memory, the mark has its bit in the right place for either byte
        // order. OR leaves the value and the other flags as they came.
        constexpr auto mark = std::bit_cast<uint32_t>(Frame{.value = 0, .flags = Flag::Received});
        for (size_t offset = 0; offset < PayloadLength; offset += sizeof(Frame)) {
            uint32_t frame;
            // Copied through memcpy because the payload's bytes need not be aligned for a 32-bit
            // access.
            std::memcpy(&frame, source + offset, sizeof frame);
            frame |= mark;
            std::memcpy(destination + offset, &frame, sizeof frame);
        }
    }
};

// One constant object without state serves every deinterlacer and its clones.
constinit const StaticDataLossControl DataLossControl;

} // namespace

REV500Deinterlacer::REV500Deinterlacer(Controller& controller)
    : controller_(&controller), format_(ReadDataFormat(controller))
{
    if (!IsRev500Format(format_))
        throw std::runtime_error("Unknown REV-500 deinterlacer data format " + DataFormatText(format_) + ".");
    // Packets say Rev500 under this setting, so DataFormat has to give the value that their
    // headers carry.
    if (format_ == Protocol::Rev500Alias)
        format_ = Protocol::Rev500;
}

void REV500Deinterlacer::UpdateActiveChannels()
{
    // The list is replaced only once the new one is complete; if the query throws, the earlier one
    // stays.
    activeChannels_ = DetermineActiveChannels(*controller_);
}

double REV500Deinterlacer::BaseSampleRateInHz() const
{
    return format_ == Protocol::Rev500Fast ? FastBaseSampleRate : BaseSampleRate;
}

uint32_t REV500Deinterlacer::BytesPerSample() const
{
    // Never 0, even with no channel active, since the frame doesn't depend on that.
    return sizeof(Frame);
}

const IDataLossControl* REV500Deinterlacer::GetDataLossControl() const
{
    return &DataLossControl;
}

ValueRange REV500Deinterlacer::RangeOf(ChannelType type) const
{
    return RowOf(type, "Channel not supported by REV-500.").range;
}

uint32_t REV500Deinterlacer::SampleCount(ChannelType type, size_t byteCount) const
{
    // The division drops an incomplete frame at the end: 1430 bytes count as 357 frames, like
    // 1428.
    return byteCount / sizeof(Frame) * RowOf(type).value.count;
}

SampleField REV500Deinterlacer::Locate(const Channel& channel, SampleAspect aspect) const
{
    // Activity is checked with the channel's number included, so the second check is reached only
    // by an active channel with a number other than 0.
    if (!IsActive(channel))
        throw CommunicationException(StatusCode::LogicError,
                                     "Channel not active: " + std::to_string(static_cast<int32_t>(channel.type)));
    if (channel.number != 0)
        throw CommunicationException(StatusCode::InvalidArgument, "Not implemented for multiple channel numbers.");
    const ChannelRow& row = RowOf(channel.type);
    // An overrange is looked up in the flags word, not in the value: for Acceleration the mask is
    // 0x1000 | 0x4000 = 0x5000, and either bit counts.
    return aspect == SampleAspect::Overrange ? AnyFlag(row.overrangeFlags) : row.value;
}

} // namespace Vibrometer::IO
