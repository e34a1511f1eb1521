#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace Vibrometer::IO {

/// A byte ring for one writing and one reading thread, neither of which takes a lock.
class RingBuffer {
public:
    /// The counters run to twice the capacity, which tells a full ring from an empty one, and have 32 bits.
    static constexpr uint32_t MaxCapacity = INT32_MAX;

    /// A capacity of 0 is legal.
    explicit RingBuffer(uint32_t capacity);

    uint32_t Capacity() const { return capacity_; }
    uint32_t FillLevel() const;
    uint32_t FreeSpace() const { return capacity_ - FillLevel(); }

    /// For the writer. Throws std::overflow_error, and writes nothing, unless all the bytes fit.
    void Write(std::span<const uint8_t> bytes);

    /// For the reader. Throws std::underflow_error, and reads nothing, unless it can fill the destination.
    void Read(std::span<uint8_t> destination);

    /// For the reader: drops all that has been written.
    void Clear();

private:
    static constexpr size_t CacheLineSize = 64;

    uint32_t PositionOf(uint32_t counter) const;
    uint32_t Advanced(uint32_t counter, uint32_t distance) const;

    uint32_t capacity_;
    std::unique_ptr<uint8_t[]> storage_;
    alignas(CacheLineSize) std::atomic<uint32_t> readCounter_ = 0;
    alignas(CacheLineSize) std::atomic<uint32_t> writeCounter_ = 0;
};

} // namespace Vibrometer::IO
