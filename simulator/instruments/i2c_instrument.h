// What the instruments with a controller on the accessory bus share: frames, identity, memory and converter chips.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "simulator/tester/i2c_bus.h"

namespace sim {

class I2C_Instrument : public I2C_Device {
public:
    /// A frame whose length byte is wrong is dropped.
    void Write(const Bytes& frame) final;
    Bytes Read(size_t length) final;

    /// Into the memory, low byte first.
    void Store_Words(size_t position, std::initializer_list<int64_t> words);
    /// Filled up with blanks to 16 characters.
    void Store_Text(size_t position, std::string_view text);

    Bytes memory = Bytes(256);
    /// The raw reply to command 0xCF.
    Bytes status = Bytes(36);
    /// The last argument of each command that has just one.
    std::map<uint8_t, uint8_t> switches;
    /// The last code of each DAC, by chip and channel.
    std::map<std::pair<uint8_t, uint8_t>, uint16_t> dac_codes;

protected:
    /// Puts magic, model, revision 0x0102 and serial number 0x0304 into status and memory.
    void Set_Identity(uint16_t model);
    void Write_DAC(uint8_t chip, const Bytes& message);

    /// Carries out a command other than those for the memory. What it returns is the next raw reply.
    virtual Bytes Execute(uint8_t command, const Bytes& arguments) = 0;

    /// The high byte that the offset of a write to the memory must have.
    uint8_t write_enable = 0;

private:
    Bytes reply_;
};

/// A controller that bridges to a local bus with DACs and an ADC, and has a frequency counter.
class Bridging_Instrument : public I2C_Instrument {
public:
    int16_t adc_counts = 0;
    /// Hz at the counter's input.
    double signal_frequency = 0;

protected:
    explicit Bridging_Instrument(uint16_t model);

    Bytes Execute(uint8_t command, const Bytes& arguments) override;
    virtual void Write_Chip(uint8_t chip, const Bytes& message) { Write_DAC(chip, message); }
    virtual Bytes Read_Chip(uint8_t chip);

    /// Counts 256 cycles, or up to the first cycle that ends after 65536 clocks, and puts the counts into the status.
    struct Count {
        bool all_cycles;
        bool clock_overflow;
    };
    Count Count_Cycles(uint8_t divider_control, int prescaler, double clock_rate);
    void Report_Clocks(uint32_t clocks);

    // Positions in the status
    static constexpr size_t Counter_Status = 15;
    static constexpr size_t Counter_Gates = 19;
};

} // namespace sim
