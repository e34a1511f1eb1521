/*
 * Routes vendor requests to the handlers that fitted parts have registered, and otherwise serves
 * the controller's RAM, the I2C bus and the EEPROM itself. An I2C transfer leaves its outcome in
 * i2c_failed_, which the host fetches afterwards with request 0x22.
 */
#include "simulator/tester/tester.h"

#include "hardware_settings.h"

namespace sim {

Tester::Tester(uint16_t product, uint16_t version)
    : Usb_Device(qmb::Tester_Interface_Guid), eeprom(bus.Attach<I2C_EEPROM>(0xA2, uint8_t{0}))
{
    product_id = product;
    device_version = version;
    parts_.push_back(bus.devices.at(0xA2)); // `eeprom` stays valid when it is taken off the bus.
}

bool Tester::Has_Memory_Requests() const
{
    return product_id == 0xFE6A || product_id == 0xFE6B;
}

// The controller type decides where the CPU control register lies and whether RAM reads are
// aligned.
bool Tester::Has_FX2() const
{
    return product_id != 1001 && product_id != 1005 && !(Has_Memory_Requests() && device_version == 0);
}

Bytes Tester::Read_RAM(uint16_t address, size_t length) const
{
    // An FX2 read starts at the even address below: 0x1001 reads from 0x1000.
    const size_t start = Has_FX2() ? address & ~1U : address;
    Bytes data(length);
    for (size_t k = 0; k < length; ++k)
        data[k] = controller_ram[(start + k) % controller_ram.size()];
    return data;
}

bool Tester::Write_RAM(uint16_t address, const Bytes& data)
{
    // The control register has to be writable while the CPU runs, or the CPU could never be held
    // for a download. This byte does not reach controller_ram.
    if (address == (Has_FX2() ? 0xE600 : 0x7F92) && data.size() == 1) {
        cpu_held = data[0] == 1;
        return true;
    }
    if (!cpu_held)
        return false;
    for (const uint8_t byte : data)
        controller_ram[address++] = byte;
    return true;
}

Reply Tester::Vendor_In(Setup_Packet setup, size_t length)
{
    // A registered handler comes first, so a part can replace even the built-in requests below.
    if (const auto handler = on_in.find(setup.request); handler != on_in.end())
        return handler->second(setup, length);

    switch (setup.request) {
    case 0xA0:
        return Read_RAM(setup.value, length);
    case 0x2A: {
        // The high byte of the index must be 1 and the low byte is the bus address. A failed read
        // still answers, with 0xFF bytes, so only request 0x22 reveals the failure.
        const Reply data = (setup.index & 0xFF00) == 0x100 ? bus.Read(setup.index & 0xFF, length) : std::nullopt;
        i2c_failed_ = !data;
        return data.value_or(Bytes(length, 0xFF));
    }
    case 0x22:
        return Bytes{i2c_failed_};
    case 0x28:
        return Has_Memory_Requests() ? eeprom.Load(setup.value, length) : Bytes(length);
    default:
        return Bytes(length);
    }
}

bool Tester::Vendor_Out(Setup_Packet setup, const Bytes& data)
{
    // The small testers also start their oscilloscope with request 0x2A, and tell the two apart by the value.
    if (setup.request == 0x2A && setup.value == 0) {
        const uint8_t address = setup.index & 0xFF;
        // Index bit 0x200 asks only whether a device answers at the address; the data is then
        // ignored.
        i2c_failed_ = !((setup.index & 0x200) != 0 ? bus.Probe(address) : bus.Write(address, data));
        return true;
    }
    if (const auto handler = on_out.find(setup.request); handler != on_out.end())
        return handler->second(setup, data);
    if (setup.request == 0xA0)
        return Write_RAM(setup.value, data);
    if (setup.request == 0x27 && Has_Memory_Requests())
        eeprom.memory.at(setup.value) = setup.index & 0xFF;
    return true;
}

Reply Tester::Bulk_In(uint8_t pipe, size_t length)
{
    return on_bulk_in ? on_bulk_in(pipe, length) : std::nullopt;
}

} // namespace sim
