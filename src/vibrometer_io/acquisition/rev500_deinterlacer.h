#pragma once

#include "vibrometer_io/acquisition/deinterlacer.h"
#include "vibrometer_io/command/controller.h"

namespace Vibrometer::IO {

/// The REV-500's frames are the same whatever is active: a 16-bit signal value and a 16-bit word of flags. Its two
/// data formats differ in their rate.
class REV500Deinterlacer final : public IDeinterlacer {
public:
    /// Reads the data format. No channel is active until UpdateActiveChannels.
    explicit REV500Deinterlacer(Controller& controller);

    bool IsActive(const Channel& channel) const { return Contains(activeChannels_, channel); }

    std::unique_ptr<IDeinterlacer> Clone() const override { return std::make_unique<REV500Deinterlacer>(*this); }
    void UpdateActiveChannels() override;
    DataAcquisitionProtocolType DataFormat() const override { return format_; }
    uint32_t StreamId() const override { return 0; }
    double BaseSampleRateInHz() const override;
    uint32_t BytesPerSample() const override;
    std::optional<uint32_t> BlockSize() const override { return std::nullopt; }
    const IDataLossControl* GetDataLossControl() const override;
    ValueRange RangeOf(ChannelType type) const override;
    uint32_t SampleCount(ChannelType type, size_t byteCount) const override;
    SampleField Locate(const Channel& channel, SampleAspect aspect) const override;

private:
    Controller* controller_;
    DataAcquisitionProtocolType format_;
    std::vector<Channel> activeChannels_;
};

} // namespace Vibrometer::IO
