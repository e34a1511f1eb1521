// The plain chips that the amplifier boards are built from.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "simulator/tester/i2c_bus.h"

namespace sim {

using Words = std::vector<int32_t>;

/// Low byte first.
Bytes Bytes_Of(const Words& words);
Words Words_In(const Bytes& memory, size_t address, size_t count);
uint8_t Mirrored(uint8_t byte);

/// A device whose behaviour is that of the board it sits on.
class Wired_Device : public I2C_Device {
public:
    Wired_Device(std::function<void(const Bytes&)> write, std::function<Bytes()> read)
        : write_(std::move(write)), read_(std::move(read))
    {
    }

    void Write(const Bytes& data) override { write_(data); }
    Bytes Read(size_t /*length*/) override { return read_(); }

private:
    std::function<void(const Bytes&)> write_;
    std::function<Bytes()> read_;
};

/// Eight pins, all inputs at power-on.
class IO_Expander : public I2C_Device {
public:
    void Write(const Bytes& data) override;
    Bytes Read(size_t length) override;

    [[nodiscard]] uint8_t Pins() const { return (output & ~inputs) | (pulled_up & inputs); }

    uint8_t output = 0xFF;
    uint8_t inputs = 0xFF;
    /// The levels of the pins that are not driven.
    uint8_t pulled_up = 0xFF;

private:
    uint8_t pointer_ = 0;
};

} // namespace sim
