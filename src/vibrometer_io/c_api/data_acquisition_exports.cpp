#include "Vib.h"

#include "platform/system/worker.h"
#include "vibrometer_io/acquisition/data_acquisition.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/c_api/connection_entry.h"

using namespace Vibrometer::IO;

namespace {

struct DataAcquisitionEntry {
    DataAcquisitionEntry(std::shared_ptr<Controller> controller, uint32_t capacity)
        : acquisition(std::move(controller), capacity)
    {
    }

    DataAcquisition acquisition;
    MeasurementData lastRead;
};

using Registry = HandleRegistry<DataAcquisitionEntry>;

/// Acquisitions left open are closed at unload, so that no thread goes on running code that is no longer there. When
/// the whole process ends they are abandoned: their threads are dead by then, perhaps with a lock in their hands.
Registry& DataAcquisitionRegistry()
{
    constexpr auto cleanUp = [](Registry* registry) {
        if (!qmb::platform::Other_Threads_Were_Killed())
            delete registry;
    };
    static const std::unique_ptr<Registry, decltype(cleanUp)> registry(new Registry);
    return *registry;
}

DataAcquisitionEntry& FindDataAcquisition(int32_t handle)
{
    return DataAcquisitionRegistry().Find(handle);
}

template <typename T>
int32_t RunExtraction(int32_t acquisition, int32_t type, int32_t number, SampleAspect aspect, T* samples,
                      uint32_t count)
{
    return RunApiCall([&] {
        CheckNotNull(samples);
        FindDataAcquisition(acquisition)
            .lastRead.Extract({ChannelType{type}, number}, aspect, std::span(samples, count));
    });
}

} // namespace

int32_t VIB_CALL VibOpenDataAcquisition(int32_t* acquisition, int32_t communication, uint32_t capacity)
{
    return RunApiCall([&] {
        CheckNotNull(acquisition);
        *acquisition = 0;
        auto controller = FindConnection(communication).ShareController();
        *acquisition = DataAcquisitionRegistry().Insert(std::move(controller), capacity);
    });
}

void VIB_CALL VibCloseDataAcquisition(int32_t acquisition)
{
    // Another library's clean-up may call this while the process ends. Closing would then wait for a dead thread.
    if (!qmb::platform::Other_Threads_Were_Killed())
        DataAcquisitionRegistry().Erase(acquisition);
}

int32_t VIB_CALL VibStartDataAcquisition(int32_t acquisition)
{
    return RunApiCall([&] { FindDataAcquisition(acquisition).acquisition.Start(); });
}

int32_t VIB_CALL VibStopDataAcquisition(int32_t acquisition)
{
    return RunApiCall([&] { FindDataAcquisition(acquisition).acquisition.Stop(); });
}

int32_t VIB_CALL VibNextDataAcquisitionBlock(int32_t acquisition)
{
    return RunApiCall([&] { FindDataAcquisition(acquisition).acquisition.NextBlock(); });
}

int32_t VIB_CALL VibAvailableSamples(int32_t acquisition, uint32_t* frames)
{
    return RunQuery(frames, [&] { return FindDataAcquisition(acquisition).acquisition.AvailableSamples(); });
}

int32_t VIB_CALL VibReadData(int32_t acquisition, uint32_t frames, int32_t timeoutMs)
{
    return RunApiCall([&] {
        DataAcquisitionEntry& entry = FindDataAcquisition(acquisition);
        entry.acquisition.ReadData(frames, std::chrono::milliseconds(timeoutMs), entry.lastRead);
    });
}

int32_t VIB_CALL VibReadAvailableData(int32_t acquisition, uint32_t maxFrames, uint32_t* framesRead)
{
    return RunApiCall([&] {
        if (framesRead)
            *framesRead = 0;
        DataAcquisitionEntry& entry = FindDataAcquisition(acquisition);
        entry.acquisition.ReadAvailableData(maxFrames, entry.lastRead);
        if (framesRead)
            *framesRead = entry.lastRead.SampleCount();
    });
}

int32_t VIB_CALL VibExtractedSampleCount(int32_t acquisition, int32_t channelType, int32_t channelNumber,
                                         uint32_t* count)
{
    return RunQuery(count, [&] {
        return FindDataAcquisition(acquisition)
            .lastRead.ExtractedSampleCount({ChannelType{channelType}, channelNumber});
    });
}

int32_t VIB_CALL VibGetUInt8Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, uint8_t* samples,
                                 uint32_t count)
{
    return RunExtraction(acquisition, channelType, channelNumber, SampleAspect::Value, samples, count);
}

int32_t VIB_CALL VibGetInt16Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, int16_t* samples,
                                 uint32_t count)
{
    return RunExtraction(acquisition, channelType, channelNumber, SampleAspect::Value, samples, count);
}

int32_t VIB_CALL VibGetUInt16Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, uint16_t* samples,
                                  uint32_t count)
{
    return RunExtraction(acquisition, channelType, channelNumber, SampleAspect::Value, samples, count);
}

int32_t VIB_CALL VibGetInt32Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, int32_t* samples,
                                 uint32_t count)
{
    return RunExtraction(acquisition, channelType, channelNumber, SampleAspect::Value, samples, count);
}

int32_t VIB_CALL VibGetOverrange(int32_t acquisition, int32_t channelType, int32_t channelNumber, uint8_t* flags,
                                 uint32_t count)
{
    return RunExtraction(acquisition, channelType, channelNumber, SampleAspect::Overrange, flags, count);
}

int32_t VIB_CALL VibBaseSampleRateInHz(int32_t acquisition, double* rate)
{
    return RunQuery(rate, [&] { return FindDataAcquisition(acquisition).acquisition.BaseSampleRateInHz(); });
}

int32_t VIB_CALL VibChannelMinValue(int32_t acquisition, int32_t channelType, int32_t* value)
{
    return RunQuery(
        value, [&] { return FindDataAcquisition(acquisition).acquisition.ChannelMinValue(ChannelType{channelType}); });
}

int32_t VIB_CALL VibChannelMaxValue(int32_t acquisition, int32_t channelType, int32_t* value)
{
    return RunQuery(
        value, [&] { return FindDataAcquisition(acquisition).acquisition.ChannelMaxValue(ChannelType{channelType}); });
}
