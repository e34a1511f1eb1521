#pragma once

#include "vibrometer_io/acquisition/measurement_data.h"
#include "vibrometer_io/command/communication_exception.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace Vibrometer::IO {

/// Holds the frames of one controller between the service thread, which checks and stores its packets, and the host's
/// thread, which reads them without a lock. What goes wrong on the way in is kept for the first read that finds too
/// few frames; until the next Reset no more packets are taken.
class AcquisitionBuffer {
public:
    /// The capacity counts frames. Begins with a Reset, and stopped.
    AcquisitionBuffer(uint32_t capacity, std::shared_ptr<const IDeinterlacer> deinterlacer);

    // For the service thread.

    void ProcessPacket(std::span<const uint8_t> packet);

    /// No packet will ever come again: an error that outlasts every Reset.
    void FailForGood(const CommunicationException& failure);

    // For the host's thread.

    /// Asks the controller for its layout and begins anew. After a failure layout, frames and error are as they were.
    void Reset();

    /// Until the next Reset the service thread does not wait for room: a full ring is an overflow.
    void Stop() { stopped_ = true; }

    uint32_t AvailableSamples() const;
    void Read(uint32_t count, std::chrono::milliseconds timeout, MeasurementData& result);
    void ReadAvailable(uint32_t maxCount, MeasurementData& result);
    void NextBlock();
    const IDeinterlacer& Deinterlacer() const { return *deinterlacer_; }

private:
    void HandlePacket(const DataAcquisitionHeader& header, std::span<const uint8_t> payload);
    void CheckDataPacket(const DataAcquisitionHeader& header, std::span<const uint8_t> payload) const;
    void StoreFillingGaps(uint64_t counter, std::span<const uint8_t> payload, const IDataLossControl& lossControl);
    void StoreWaitingForRoom(uint64_t counter, std::span<const uint8_t> payload);
    std::span<const uint8_t> WriteFramesThatFit(std::span<const uint8_t> frames);

    void StoreError(const CommunicationException& error);
    void ClearError();
    [[noreturn]] void ThrowStoredError() const;

    uint32_t FramesIn(uint32_t byteCount) const;
    void WaitForSamples(uint32_t count, std::chrono::milliseconds timeout) const;
    void Take(uint32_t count, MeasurementData& result);

    const uint32_t capacity_;
    std::atomic<bool> stopped_ = false;
    uint32_t readFromBlock_ = 0;

    /// Held for the handling of a packet, and by the host's thread to replace what follows.
    std::mutex mutex_;
    std::shared_ptr<const IDeinterlacer> deinterlacer_;
    std::unique_ptr<RingBuffer> ring_;
    std::optional<uint64_t> expectedCounter_;
    std::vector<uint8_t> markedPayload_;

    /// Taken after mutex_, when both are.
    mutable std::mutex errorMutex_;
    CommunicationException error_{StatusCode::Success}; ///< Means something while hasError_ is set.
    bool errorIsFinal_ = false;
    std::atomic<bool> hasError_ = false;
};

} // namespace Vibrometer::IO
