/*
 * Passes bytes from one writing thread to one reading thread through a fixed block of storage.
 * Write copies first and then publishes its counter with a release store, which the acquire load
 * in FillLevel pairs with on the reading side; Read gives space back the same way. Equal counters
 * mean empty, and counters a full capacity apart mean full.
 */
#include "vibrometer_io/acquisition/ring_buffer.h"

#include <algorithm>
#include <stdexcept>

namespace Vibrometer::IO {

RingBuffer::RingBuffer(uint32_t capacity)
    : capacity_(capacity), storage_(std::make_unique_for_overwrite<uint8_t[]>(capacity))
{
}

uint32_t RingBuffer::FillLevel() const
{
    // The other thread may move its counter after it is loaded here, so the writer can only see
    // too many bytes and the reader too few. Both then refuse early rather than touch bytes in
    // use.
    const uint32_t read = readCounter_.load(std::memory_order_acquire);
    const uint32_t write = writeCounter_.load(std::memory_order_acquire);
    // With capacity 8, read 14 and write 3, this gives 3 + (16 - 14) = 5.
    return write >= read ? write - read : write + (2 * capacity_ - read);
}

void RingBuffer::Write(std::span<const uint8_t> bytes)
{
    if (bytes.size() > FreeSpace())
        throw std::overflow_error("buffer overflow");

    const uint32_t counter = writeCounter_.load(std::memory_order_relaxed);
    const uint32_t position = PositionOf(counter);
    const size_t beforeWrap = std::min<size_t>(bytes.size(), capacity_ - position);
    std::copy_n(bytes.data(), beforeWrap, storage_.get() + position);
    std::copy_n(bytes.data() + beforeWrap, bytes.size() - beforeWrap, storage_.get());
    writeCounter_.store(Advanced(counter, bytes.size()), std::memory_order_release);
}

void RingBuffer::Read(std::span<uint8_t> destination)
{
    if (destination.size() > FillLevel())
        throw std::underflow_error("buffer underflow");

    const uint32_t counter = readCounter_.load(std::memory_order_relaxed);
    const uint32_t position = PositionOf(counter);
    const size_t beforeWrap = std::min<size_t>(destination.size(), capacity_ - position);
    std::copy_n(storage_.get() + position, beforeWrap, destination.data());
    std::copy_n(storage_.get(), destination.size() - beforeWrap, destination.data() + beforeWrap);
    readCounter_.store(Advanced(counter, destination.size()), std::memory_order_release);
}

void RingBuffer::Clear()
{
    readCounter_.store(writeCounter_.load(std::memory_order_acquire), std::memory_order_release);
}

uint32_t RingBuffer::PositionOf(uint32_t counter) const
{
    return counter < capacity_ ? counter : counter - capacity_;
}

uint32_t RingBuffer::Advanced(uint32_t counter, uint32_t distance) const
{
    // Comparing with the distance to the wrap avoids a sum beyond 32 bits. With capacity 8,
    // counter 14 and distance 5, toWrap is 2 and the result 3.
    const uint32_t toWrap = 2 * capacity_ - counter;
    return distance < toWrap ? counter + distance : distance - toWrap;
}

} // namespace Vibrometer::IO
