#pragma once

#include "vibrometer_io/acquisition/deinterlacer.h"
#include "vibrometer_io/command/item_list.h"

#include <map>

namespace Vibrometer::IO {

/// A frame of the RAZ-E-110 holds what its active channels sample in one period of the base rate, channel by channel.
class RAZE110Deinterlacer final : public IDeinterlacer {
public:
    /// Reads the base rate. No channel is active until UpdateActiveChannels.
    explicit RAZE110Deinterlacer(Controller& controller);

    std::unique_ptr<IDeinterlacer> Clone() const override { return std::make_unique<RAZE110Deinterlacer>(*this); }
    void UpdateActiveChannels() override;
    DataAcquisitionProtocolType DataFormat() const override { return DataAcquisitionProtocolType::RazE110; }
    uint32_t StreamId() const override { return streamId_; }
    double BaseSampleRateInHz() const override { return baseSampleRate_; }
    uint32_t BytesPerSample() const override { return frameSize_; }
    std::optional<uint32_t> BlockSize() const override { return blockSize_; }
    const IDataLossControl* GetDataLossControl() const override { return nullptr; }
    ValueRange RangeOf(ChannelType type) const override;
    uint32_t SampleCount(ChannelType type, size_t byteCount) const override;
    SampleField Locate(const Channel& channel, SampleAspect aspect) const override;

private:
    void LayOutFrame(const std::vector<ChannelType>& activeTypes);

    Controller* controller_;
    int32_t baseSampleRate_;
    ItemList streamMode_;
    uint32_t samplesPerFrame_ = 0;
    uint32_t frameSize_ = 0;
    uint32_t streamId_ = 0;
    std::optional<uint32_t> blockSize_;
    std::map<ChannelType, SampleField> layout_; ///< Of the active types. Only channel 0 of a type is streamed.
};

} // namespace Vibrometer::IO
