// What every tester has: a USB controller with its RAM, a memory and an I2C bus.
// The sequencer and the amplifier interface are parts that take over their own vendor requests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "simulator/core/usb_device.h"
#include "simulator/tester/i2c_bus.h"

namespace sim {

class Tester : public Usb_Device {
public:
    /// It has no bulk pipe until one is put into `pipes`.
    Tester(uint16_t product, uint16_t version);

    /// Builds a part as Part(*this, arguments...) and keeps it as long as the tester lives.
    template <typename Part, typename... Arguments>
    Part& Fit(Arguments&&... arguments)
    {
        auto part = std::make_shared<Part>(*this, std::forward<Arguments>(arguments)...);
        parts_.push_back(part);
        return *part;
    }

    Reply Vendor_In(Setup_Packet setup, size_t length) override;
    bool Vendor_Out(Setup_Packet setup, const Bytes& data) override;
    Reply Bulk_In(uint8_t pipe, size_t length) override;

    /// By request number. A request that nothing handles is accepted, and answered with zeros.
    std::map<uint8_t, std::function<Reply(Setup_Packet, size_t length)>> on_in;
    std::map<uint8_t, std::function<bool(Setup_Packet, const Bytes& data)>> on_out;
    std::function<Reply(uint8_t pipe, size_t length)> on_bulk_in;

    Bytes controller_ram = Bytes(0x10000);
    bool cpu_held = false;

    I2C_Bus bus;
    /// At 0xA2, zeroed. Products 0xFE6A and 0xFE6B also reach it by requests 0x27 and 0x28.
    I2C_EEPROM& eeprom;

private:
    [[nodiscard]] bool Has_FX2() const;
    [[nodiscard]] bool Has_Memory_Requests() const;
    Bytes Read_RAM(uint16_t address, size_t length) const;
    bool Write_RAM(uint16_t address, const Bytes& data);

    bool i2c_failed_ = false;
    std::vector<std::shared_ptr<void>> parts_;
};

} // namespace sim
