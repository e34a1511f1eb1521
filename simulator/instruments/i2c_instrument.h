// What the instruments with a controller on the accessory bus share: frames, identity, memory and converter chips.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/core/outputs.h"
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

    /// The DAC's code as a signed number, or nothing when it was never set.
    [[nodiscard]] std::optional<int> DAC_Code(uint8_t chip, uint8_t channel) const;
    /// The last argument of a command that has one, or nothing when it was never sent.
    [[nodiscard]] std::optional<uint8_t> Switch(uint8_t command) const;

    Bytes memory = Bytes(256);
    /// The raw reply to command 0xCF.
    Bytes status = Bytes(36);
    /// The last argument of each command that has just one.
    std::map<uint8_t, uint8_t> switches;
    /// The last code of each DAC, by chip and channel.
    std::map<std::pair<uint8_t, uint8_t>, uint16_t> dac_codes;
    /// The arguments of the last frame of each command but those for the memory and the status.
    std::map<uint8_t, Bytes> last_arguments;
    /// That of the last frame, whose reply the next read gives.
    uint8_t last_command = 0;

protected:
    /// Puts magic, model, revision 0x0102 and serial number 0x0304 into status and memory.
    void Set_Identity(uint16_t model);
    void Write_DAC(uint8_t chip, const Bytes& message);

    /// Carries out a command other than those for the memory. What it returns is the next raw reply.
    virtual Bytes Execute(uint8_t command, const Bytes& arguments) = 0;

    /// The high byte that the offset of a write to the memory must have.
    uint8_t write_enable = 0;

    /// A probe of `address`, a frame of one of the commands, or the read of the reply to one.
    [[nodiscard]] bool Probe_Or_Reply_Read(const Event& event, uint8_t address,
                                           std::initializer_list<uint8_t> commands) const;

private:
    Bytes reply_;
};

/// Adds an output to `live` unless `at_rest(instrument)`. The write that rests it is one whose frame, written to a copy
/// of the instrument as it stands, would make `at_rest(copy)` true.
template <typename Instrument, typename At_Rest>
void Add_Unless_At_Rest(std::vector<Live_Output>& live, const Instrument& instrument, std::string what, At_Rest at_rest)
{
    if (at_rest(instrument))
        return;
    live.push_back({.what = std::move(what), .rested_by = [&instrument, at_rest](const Event& event) {
                        const std::optional<Bytes> frame = event.I2C_Bytes_To(Instrument::Address);
                        if (!frame)
                            return false;
                        Instrument after = instrument;
                        after.Write(*frame);
                        return at_rest(after);
                    }});
}

/// A DAC output of `volts_per_code` from `rest_code`, at rest there or when it was never set.
template <typename Instrument>
void Add_Unless_At_Rest(std::vector<Live_Output>& live, const Instrument& instrument, const std::string& name,
                        std::pair<uint8_t, uint8_t> dac, int rest_code, double volts_per_code)
{
    const int code = instrument.DAC_Code(dac.first, dac.second).value_or(rest_code);
    Add_Unless_At_Rest(live, instrument, name + " at " + Volts_Text((code - rest_code) * volts_per_code),
                       [dac, rest_code](const Instrument& at) {
                           return at.DAC_Code(dac.first, dac.second).value_or(rest_code) == rest_code;
                       });
}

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
