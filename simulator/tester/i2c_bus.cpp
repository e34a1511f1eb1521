#include "simulator/tester/i2c_bus.h"

#include <algorithm>

#include "simulator/core/world.h"

namespace sim {

I2C_Device* I2C_Bus::Addressed(uint8_t address)
{
    const auto device = devices.find(address);
    return device != devices.end() && device->second->Acknowledges() ? device->second.get() : nullptr;
}

bool I2C_Bus::Probe(uint8_t address)
{
    const auto probe = [&] { return Addressed(address) != nullptr ? Reply{Bytes{}} : std::nullopt; };
    return The_World().Attempt({.kind = Event::I2C_Probe, .address = address}, probe).has_value();
}

bool I2C_Bus::Write(uint8_t address, const Bytes& data)
{
    const auto write = [&]() -> Reply {
        I2C_Device* device = Addressed(address);
        if (device == nullptr)
            return {};
        device->Write(data);
        return Bytes{};
    };
    return The_World().Attempt({.kind = Event::I2C_Write, .address = address, .data = data}, write).has_value();
}

Reply I2C_Bus::Read(uint8_t address, size_t length)
{
    return The_World().Attempt({.kind = Event::I2C_Read, .address = address, .length = length}, [&]() -> Reply {
        I2C_Device* device = Addressed(address);
        if (device == nullptr)
            return {};
        Bytes data = device->Read(length);
        data.resize(length, 0xFF);
        return data;
    });
}

bool I2C_EEPROM::Acknowledges()
{
    if (refusals_left_ == 0)
        return true;
    --refusals_left_;
    return false;
}

void I2C_EEPROM::Write(const Bytes& data)
{
    constexpr size_t page_size = 32;
    if (data.size() < 2)
        return;
    pointer_ = (data[0] << 8 | data[1]) % memory.size();
    const size_t page = pointer_ - pointer_ % page_size;
    for (size_t k = 2; k < data.size(); ++k) {
        memory[pointer_] = data[k];
        pointer_ = page + (pointer_ + 1) % page_size;
        refusals_left_ = write_cycle_refusals;
    }
}

Bytes I2C_EEPROM::Read(size_t length)
{
    Bytes data(length);
    for (uint8_t& byte : data) {
        byte = memory[pointer_];
        pointer_ = (pointer_ + 1) % memory.size();
    }
    return data;
}

void I2C_EEPROM::Store(size_t address, const Bytes& data)
{
    for (const uint8_t byte : data)
        memory.at(address++) = byte;
}

Bytes I2C_EEPROM::Load(size_t address, size_t length) const
{
    Bytes data(length);
    for (uint8_t& byte : data)
        byte = memory.at(address++);
    return data;
}

} // namespace sim
