// A tester's I2C bus and the plain memories on it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include "simulator/core/usb_device.h"

namespace sim {

class I2C_Device {
public:
    virtual ~I2C_Device() = default;

    /// Whether it acknowledges its address just now.
    virtual bool Acknowledges() { return true; }
    virtual void Write(const Bytes& data) = 0;
    /// Cut or filled up with 0xFF to `length`.
    virtual Bytes Read(size_t length) = 0;
};

/// Addresses have eight bits, with the read bit clear.
class I2C_Bus {
public:
    /// Puts a new device at an address, in the place of any that was there.
    template <typename Device, typename... Arguments>
    Device& Attach(uint8_t address, Arguments&&... arguments)
    {
        auto device = std::make_shared<Device>(std::forward<Arguments>(arguments)...);
        devices[address] = device;
        return *device;
    }

    bool Probe(uint8_t address);
    bool Write(uint8_t address, const Bytes& data);
    Reply Read(uint8_t address, size_t length);

    std::map<uint8_t, std::shared_ptr<I2C_Device>> devices;

private:
    I2C_Device* Addressed(uint8_t address);
};

/// An EEPROM with 16-bit addresses. A write wraps inside its 32-byte page, and is followed by a write cycle.
class I2C_EEPROM : public I2C_Device {
public:
    explicit I2C_EEPROM(uint8_t blank = 0xFF) : memory(8192, blank) {}

    bool Acknowledges() override;
    void Write(const Bytes& data) override;
    Bytes Read(size_t length) override;

    void Store(size_t address, const Bytes& data);
    [[nodiscard]] Bytes Load(size_t address, size_t length) const;

    Bytes memory;
    /// How often it refuses its address during a write cycle.
    int write_cycle_refusals = 2;

private:
    size_t pointer_ = 0;
    int refusals_left_ = 0;
};

} // namespace sim
