// What the rest of the library needs to know about a stream's frames, whichever controller sends them.
#pragma once

#include "vibrometer_io/acquisition/channel.h"
#include "vibrometer_io/acquisition/data_acquisition_header.h"
#include "vibrometer_io/acquisition/sample_field.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Vibrometer::IO {

enum class SampleAspect { Value, Overrange };

struct ValueRange {
    int32_t minValue;
    int32_t maxValue;
};

/// Lets a stream go on after a lost packet, with the gap marked.
class IDataLossControl {
public:
    virtual ~IDataLossControl() = default;

    /// Makes `marked` a copy of the payload whose frames can be told from those of a lost one.
    virtual void MarkAsReceived(std::span<const uint8_t> payload, std::vector<uint8_t>& marked) const = 0;

    /// What stands for one lost packet.
    virtual std::span<const uint8_t> LostPayload() const = 0;
};

/// The layout of a stream's interleaved frames. Only UpdateActiveChannels talks to the controller or changes anything.
class IDeinterlacer {
public:
    virtual ~IDeinterlacer() = default;

    virtual std::unique_ptr<IDeinterlacer> Clone() const = 0;
    virtual void UpdateActiveChannels() = 0;

    virtual DataAcquisitionProtocolType DataFormat() const = 0;
    virtual uint32_t StreamId() const = 0;
    virtual double BaseSampleRateInHz() const = 0;

    /// The size of a frame: 0 when the stream carries no channel.
    virtual uint32_t BytesPerSample() const = 0;

    /// In frames, when the stream comes in blocks.
    virtual std::optional<uint32_t> BlockSize() const = 0;

    /// Null when a lost packet is an error.
    virtual const IDataLossControl* GetDataLossControl() const = 0;

    virtual ValueRange RangeOf(ChannelType type) const = 0;

    /// How many samples of a channel of this type so many bytes of frames hold.
    virtual uint32_t SampleCount(ChannelType type, size_t byteCount) const = 0;

    /// Where an active channel lies in each frame. Only signal channels may be asked for their overrange.
    virtual SampleField Locate(const Channel& channel, SampleAspect aspect) const = 0;
};

} // namespace Vibrometer::IO
