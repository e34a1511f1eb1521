/*
 * Checks the packets of one controller on the receiving thread, stores their frames in a byte
 * ring, and hands them to the host's reads. A packet passes the header checks and then takes one
 * of two storing paths, which differ in how they treat lost packets and a full ring. Failures on
 * the way do not interrupt the receiving thread: they are stored, and a read throws them once the
 * frames stored earlier no longer satisfy it. Reset replaces the ring and the layout that reads
 * use without a lock, so it must not run at the same time as a read.
 */
#include "vibrometer_io/acquisition/acquisition_buffer.h"

#include <stdexcept>
#include <thread>
#include <utility>

namespace Vibrometer::IO {
namespace {

// A read signals nothing when it frees space, so a writer that waits for room has to look again at
// intervals.
constexpr std::chrono::milliseconds RoomPollInterval{5};

uint32_t RingSize(uint32_t capacity, uint32_t frameSize)
{
    // Multiplied in 64 bits, because 32 would wrap: 268,435,456 frames of 16 bytes would give 0
    // and pass the check.
    const uint64_t size = uint64_t{capacity} * frameSize;
    if (size > RingBuffer::MaxCapacity)
        throw CommunicationException(StatusCode::BadAlloc,
                                     "Ring buffer too large: " + std::to_string(size) + " bytes.");
    return static_cast<uint32_t>(size);
}

} // namespace

AcquisitionBuffer::AcquisitionBuffer(uint32_t capacity, std::shared_ptr<const IDeinterlacer> deinterlacer)
    : capacity_(capacity), deinterlacer_(std::move(deinterlacer))
{
    Reset();
    Stop(); // Reads wait for the start, and the controller may be streaming already.
}

void AcquisitionBuffer::Reset()
{
    Stop(); // A writer that waits for room holds the mutex.

    // All that can fail or take long comes first. The service thread may have other controllers to serve, and the
    // host's last read keeps the old layout.
    std::shared_ptr<IDeinterlacer> layout = deinterlacer_->Clone();
    // Done on the clone, so an exception here leaves the layout in use untouched.
    layout->UpdateActiveChannels();
    const uint32_t size = RingSize(capacity_, layout->BytesPerSample());
    // Null means that the present ring already has the right size; it is then kept and only
    // emptied below.
    auto newRing = ring_ && ring_->Capacity() == size ? nullptr : std::make_unique<RingBuffer>(size);

    const std::scoped_lock lock(mutex_);
    deinterlacer_ = std::move(layout);
    if (newRing)
        ring_ = std::move(newRing);
    ring_->Clear();
    ClearError();
    // Without an expected counter, the first packet stored after the reset sets the numbering,
    // whatever its counter is.
    expectedCounter_.reset();
    readFromBlock_ = 0;
    // Cleared last: if a step above throws, the buffer stays stopped and no writer begins to wait
    // for room.
    stopped_ = false;
}

// ---- Receiving ------------------------------------------------------------------------------------------------------

void AcquisitionBuffer::ProcessPacket(std::span<const uint8_t> packet)
{
    const std::scoped_lock lock(mutex_);
    try {
        BinaryReader reader(packet);
        const DataAcquisitionHeader header = LoadDataAcquisitionHeader(reader);
        HandlePacket(header, reader.ReadBytes(reader.Remaining()));
    } catch (const CommunicationException& error) {
        StoreError(error);
    } catch (const std::overflow_error& error) {
        // The storing paths report a full ring as overflow_error. This handler must stand before
        // the one for std::exception, its base class, or the host would get RuntimeError instead
        // of BufferOverflow.
        StoreError(CommunicationException(StatusCode::BufferOverflow, error.what()));
    } catch (const std::exception& error) {
        StoreError(CommunicationException(StatusCode::RuntimeError, error.what()));
    }
}

void AcquisitionBuffer::HandlePacket(const DataAcquisitionHeader& header, std::span<const uint8_t> payload)
{
    // After an error nothing more is stored, so the frames in the ring have no hole behind them. A
    // packet with another stream ID is dropped before its kind is looked at, even if it reports an
    // error.
    if (hasError_ || header.kind == PacketKind::Skipped || header.streamId != deinterlacer_->StreamId())
        return;
    CheckDataPacket(header, payload);

    if (const IDataLossControl* lossControl = deinterlacer_->GetDataLossControl())
        StoreFillingGaps(header.counter, payload, *lossControl);
    else
        StoreWaitingForRoom(header.counter, payload);
}

void AcquisitionBuffer::CheckDataPacket(const DataAcquisitionHeader& header, std::span<const uint8_t> payload) const
{
    if (header.protocolType != deinterlacer_->DataFormat())
        throw CommunicationException(StatusCode::InvalidArgument,
                                     "The channel policy does not match the received data format.");
    if (header.payloadLength != payload.size())
        throw std::runtime_error("The received payload does not match the specified length defined in the header.");
    // Tested before the frame size, because the payload of an error packet is a message and need
    // not divide into frames.
    if (header.kind == PacketKind::Error)
        throw std::runtime_error("Error packet received: " + AcquisitionErrorText(payload));
    if (const uint32_t frameSize = deinterlacer_->BytesPerSample();
        frameSize == 0 || header.payloadLength % frameSize != 0)
        throw std::runtime_error("The received payload size does not match to the expected sample format.");
    if (header.kind != PacketKind::Data && header.kind != PacketKind::OtherData)
        throw std::runtime_error("The received packet is not a data packet.");
}

// Puts one substitute payload into the ring for each missing counter, so later frames keep their
// place in time. With 7 expected and 10 received, it writes three substitutes for 7, 8 and 9, then
// the packet, and expects 11 next.
void AcquisitionBuffer::StoreFillingGaps(uint64_t counter, std::span<const uint8_t> payload,
                                         const IDataLossControl& lossControl)
{
    const uint64_t expected = expectedCounter_.value_or(counter);
    if (counter < expected)
        return; // Repeated, or so late that its place has been filled.
    for (uint64_t lost = expected; lost < counter; ++lost)
        ring_->Write(lossControl.LostPayload());

    lossControl.MarkAsReceived(payload, markedPayload_);
    // This path does not wait: if the ring is full, the frames that fit remain readable and the
    // rest of the packet ends in the stored error.
    if (!WriteFramesThatFit(markedPayload_).empty())
        throw std::overflow_error("buffer overflow");
    expectedCounter_ = counter + 1;
}

// Without substitutes a gap cannot be closed, so any counter but the expected one is an error, a
// repeated one included. If 10 frames arrive and 4 fit, those 4 are written and the other 6 are
// tried again after each pause.
void AcquisitionBuffer::StoreWaitingForRoom(uint64_t counter, std::span<const uint8_t> payload)
{
    if (counter != expectedCounter_.value_or(counter))
        throw std::runtime_error("Unexpected packet loss detected.");

    // It waits on the thread that serves every controller of the listener, so only while a read can make room.
    for (auto rest = WriteFramesThatFit(payload); !rest.empty(); rest = WriteFramesThatFit(rest)) {
        // Looked at in each round, so a Stop from the host's thread also ends a wait that has
        // begun. A ring without capacity could never take the rest.
        if (stopped_ || ring_->Capacity() == 0)
            throw std::overflow_error("buffer overflow");
        std::this_thread::sleep_for(RoomPollInterval);
    }
    expectedCounter_ = counter + 1;
}

/// Returns those that did not.
std::span<const uint8_t> AcquisitionBuffer::WriteFramesThatFit(std::span<const uint8_t> frames)
{
    // The ring is made, written and read in whole frames, so its free space is a whole number of them too.
    const size_t size = std::min<size_t>(frames.size(), ring_->FreeSpace());
    // Writers hold the mutex, and a read in the meantime can only add space, so the size found
    // above still fits.
    ring_->Write(frames.first(size));
    return frames.subspan(size);
}

// ---- The stored error -----------------------------------------------------------------------------------------------

void AcquisitionBuffer::StoreError(const CommunicationException& error)
{
    const std::scoped_lock lock(errorMutex_);
    error_ = error;
    hasError_ = true;
}

void AcquisitionBuffer::FailForGood(const CommunicationException& failure)
{
    const std::scoped_lock lock(errorMutex_);
    error_ = failure;
    errorIsFinal_ = true;
    hasError_ = true;
}

void AcquisitionBuffer::ClearError()
{
    const std::scoped_lock lock(errorMutex_);
    // A passing error is forgotten here, while a final one keeps the flag set and so goes on
    // blocking packets.
    hasError_ = errorIsFinal_;
}

void AcquisitionBuffer::ThrowStoredError() const
{
    const std::scoped_lock lock(errorMutex_);
    throw CommunicationException(error_);
}

// ---- Reading --------------------------------------------------------------------------------------------------------

uint32_t AcquisitionBuffer::AvailableSamples() const
{
    const uint32_t inRing = FramesIn(ring_->FillLevel());
    const std::optional<uint32_t> blockSize = deinterlacer_->BlockSize();
    // With 500 frames in the ring and 300 read of a block of 400, 100 are available; the rest wait
    // for NextBlock. The subtraction cannot wrap, because neither kind of read goes beyond the
    // block.
    return blockSize ? std::min(inRing, *blockSize - readFromBlock_) : inRing;
}

void AcquisitionBuffer::Read(uint32_t count, std::chrono::milliseconds timeout, MeasurementData& result)
{
    // Such a read could never be satisfied, as the ring cannot hold that many frames at once.
    if (count > FramesIn(ring_->Capacity()))
        throw CommunicationException(StatusCode::RangeError,
                                     "A sample count larger than the ring buffer capacity is not supported.");
    if (const auto blockSize = deinterlacer_->BlockSize(); blockSize && count > *blockSize - readFromBlock_)
        throw CommunicationException(StatusCode::RangeError,
                                     "The requested sample count is out of range for the configured block size.");
    // Throws before anything is taken, so after a timeout the frames are still there for the next
    // read.
    WaitForSamples(count, timeout);
    Take(count, result);
}

// Does not wait. The stored error comes out when the count is 0, which an empty ring, a finished
// block or a maxCount of 0 can cause.
void AcquisitionBuffer::ReadAvailable(uint32_t maxCount, MeasurementData& result)
{
    const bool failed = hasError_; // Looked at first, so that every frame stored before the error is seen.
    const uint32_t count = std::min(AvailableSamples(), maxCount);
    if (count == 0 && failed)
        ThrowStoredError();
    Take(count, result);
}

void AcquisitionBuffer::NextBlock()
{
    const std::optional<uint32_t> blockSize = deinterlacer_->BlockSize();
    if (!blockSize)
        throw CommunicationException(StatusCode::RangeError,
                                     "Calling next block is not supported when block mode is disabled.");
    // At 0 the call changes nothing, so it may come before the first read or twice in a row.
    if (readFromBlock_ != 0 && readFromBlock_ != *blockSize)
        throw CommunicationException(StatusCode::RangeError,
                                     "Calling next block is not supported when block is not entirely read.");
    readFromBlock_ = 0;
}

uint32_t AcquisitionBuffer::FramesIn(uint32_t byteCount) const
{
    const uint32_t frameSize = deinterlacer_->BytesPerSample();
    return frameSize == 0 ? 0 : byteCount / frameSize;
}

void AcquisitionBuffer::WaitForSamples(uint32_t count, std::chrono::milliseconds timeout) const
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole wait, so frames that trickle in do not prolong it.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const bool failed = hasError_; // Looked at first, so that every frame stored before the error is seen.
        const uint32_t available = AvailableSamples();
        if (available >= count)
            return;
        if (failed)
            ThrowStoredError();
        // Checked after the ring, so a timeout of zero still succeeds when enough frames are
        // there.
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            throw CommunicationException(StatusCode::Timeout);

        // Sleep for as long as the controller needs to produce the rest. Windows sleeps whole milliseconds or none.
        const std::chrono::duration<double> needed((count - available) / deinterlacer_->BaseSampleRateInHz());
        // With 200 frames missing at 48,000 per second, 4.17 ms are needed and 5 ms are slept,
        // unless less time is left.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::ceil<std::chrono::milliseconds>(needed), left));
    }
}

void AcquisitionBuffer::Take(uint32_t count, MeasurementData& result)
{
    result.ReadFrom(*ring_, count, deinterlacer_);
    // Counted without block mode too, where the value is not used.
    readFromBlock_ += count;
}

} // namespace Vibrometer::IO
