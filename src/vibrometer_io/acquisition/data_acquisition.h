#pragma once

#include "vibrometer_io/acquisition/acquisition_buffer.h"
#include "vibrometer_io/command/item_list.h"

namespace Vibrometer::IO {

class DataAcquisitionListener;

/// The measurement stream of one controller, for the host's thread. It keeps the command connection open for as long
/// as it lives. Neither construction nor destruction switches the controller's stream on or off.
class DataAcquisition {
public:
    /// The capacity is the number of frames that can wait to be read.
    DataAcquisition(std::shared_ptr<Controller> controller, uint32_t capacity);
    DataAcquisition(const DataAcquisition&) = delete;
    DataAcquisition& operator=(const DataAcquisition&) = delete;
    ~DataAcquisition();

    /// Takes up the controller's present layout, and drops the frames and the error of an earlier run. No frame of the
    /// layout before comes after it.
    void Start();
    void Stop();

    // These three need a started acquisition. A read that fails leaves the result as it was.
    void ReadData(uint32_t count, std::chrono::milliseconds timeout, MeasurementData& result);
    void ReadAvailableData(uint32_t maxCount, MeasurementData& result);
    void NextBlock();

    uint32_t AvailableSamples() const { return buffer_->AvailableSamples(); }
    double BaseSampleRateInHz() const { return buffer_->Deinterlacer().BaseSampleRateInHz(); }
    int32_t ChannelMinValue(ChannelType type) const { return buffer_->Deinterlacer().RangeOf(type).minValue; }
    int32_t ChannelMaxValue(ChannelType type) const { return buffer_->Deinterlacer().RangeOf(type).maxValue; }

private:
    AcquisitionBuffer& StartedBuffer() const;

    std::shared_ptr<Controller> controller_;
    std::wstring address_;
    std::shared_ptr<DataAcquisitionListener> listener_;
    ItemList mode_;
    std::shared_ptr<AcquisitionBuffer> buffer_;
    bool started_ = false;
    bool switchedOff_ = false; ///< By this acquisition, and not switched on since. An earlier one may have left it on.
};

} // namespace Vibrometer::IO
