// A selected tester with every instrument on its accessory bus.
#pragma once

#include <algorithm>

#include "simulator/amplifiers/parts.h"
#include "simulator/instruments/i2c_boards.h"
#include "simulator/instruments/lcr_meter.h"
#include "tests/support/driver_test.h"

namespace qmb::test {

using testing::ElementsAre;
using testing::IsEmpty;

class Instrument_Test : public Driver_Test {
protected:
    Instrument_Test() { Select(); }

    Trace Writes() { return Take(Event::I2C_Write); }
    Trace Traffic() { return Take(Event::I2C | Event::Sleep); }

    /// The events of the given kinds at some addresses.
    Trace Take_At(std::initializer_list<uint8_t> addresses, unsigned kinds = Event::I2C_Write)
    {
        std::erase_if(world.log, [&](const Event& event) { return std::ranges::count(addresses, event.address) == 0; });
        return Take(kinds);
    }

    /// Selects the tester again, which resets the instruments, and keeps the log.
    static void Reselect() { Assign_Tester_Index(0, false); }

    /// Takes an instrument away before the tester is selected again.
    void Select_Without(uint8_t address)
    {
        tester.bus.devices.erase(address);
        Select();
    }

    /// Fails the I2C transfer that is `k` transfers from now, and no other.
    void Fail_Transfer(size_t k)
    {
        world.fails = [k, seen = size_t{0}](const Event& event) mutable {
            return (event.kind & Event::I2C) != 0 && seen++ == k;
        };
    }

    static int32_t LCR(int32_t command, const sim::Bytes& inputs = {})
    {
        std::ranges::copy(inputs, Get_KVT_5521_LCR()->Transfer_Area);
        Get_KVT_5521_LCR()->Command = command;
        return KVT_5521_LCR();
    }

    static int32_t Source(int command)
    {
        Get_KVT_Current_Source()->Command = static_cast<uint8_t>(command);
        return KVT_Current_Source();
    }

    sim::Tester& tester = Plug_Tester();
    sim::LCR_Meter& meter = tester.bus.Attach<sim::LCR_Meter>(sim::LCR_Meter::Address);
    sim::Signal_Generator& generator = tester.bus.Attach<sim::Signal_Generator>(sim::Signal_Generator::Address);
    sim::Matrix_Board& board = tester.bus.Attach<sim::Matrix_Board>(sim::Matrix_Board::Address);
    sim::Current_Source& source = tester.bus.Attach<sim::Current_Source>(sim::Current_Source::Address);
    sim::KLNS_Selector& selector = tester.bus.Attach<sim::KLNS_Selector>(sim::KLNS_Selector::Address);
    sim::IO_Expander& fixture = tester.bus.Attach<sim::IO_Expander>(0x40);
    sim::IO_Expander& connector = tester.bus.Attach<sim::IO_Expander>(0x42);
    sim::I2C_EEPROM& fixture_memory = tester.bus.Attach<sim::I2C_EEPROM>(0xA6);
    sim::I2C_EEPROM& connector_memory = tester.bus.Attach<sim::I2C_EEPROM>(0xA8);
};

} // namespace qmb::test
