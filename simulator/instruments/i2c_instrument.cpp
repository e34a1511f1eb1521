/*
 * Takes command frames and keeps one raw reply for the reads that follow. Write serves the memory
 * and the status itself and hands other commands to Execute, whose result becomes the reply.
 * Bridging_Instrument's Execute carries messages on to chips through Write_Chip and Read_Chip,
 * which a derived instrument can override. Probe_Or_Reply_Read judges an event against the command
 * that the last accepted frame left behind.
 */
#include "simulator/instruments/i2c_instrument.h"

#include <algorithm>
#include <cmath>

#include "hardware_settings.h"

namespace sim {

void I2C_Instrument::Write(const Bytes& frame)
{
    reply_.clear();
    // The length byte is one more than the frame's size: a command with two arguments starts with
    // 5. A dropped frame still empties the reply, but leaves last_command as it was.
    if (frame.size() < 2 || frame[0] != frame.size() + 1)
        return;
    const uint8_t command = frame[1];
    const Bytes arguments(frame.begin() + 2, frame.end());
    last_command = command;

    if (command == 0xC8) {
        // Four filler bytes come first, so the memory's bytes start at index 4. A range beyond
        // byte 255 makes at() throw.
        reply_ = {0xEE, 0xEE, 0xEE, 0xEE};
        for (size_t k = 0; k < arguments.at(0); ++k)
            reply_.push_back(memory.at(arguments.at(2) + k));
    } else if (command == 0xC9) {
        for (size_t k = 0; k < arguments.at(0) && arguments.at(1) == write_enable; ++k)
            memory.at(arguments.at(2) + k) = arguments.at(3 + k);
    } else if (command == 0xCF) {
        reply_ = status;
    } else {
        // Recorded before Execute runs, so that an override already finds this command's argument
        // in switches.
        last_arguments[command] = arguments;
        if (arguments.size() == 1)
            switches[command] = arguments[0];
        reply_ = Execute(command, arguments);
    }
}

Bytes I2C_Instrument::Read(size_t /*length*/)
{
    // The reply is not used up: a second read gets the same bytes until the next frame.
    return reply_;
}

void I2C_Instrument::Store_Words(size_t position, std::initializer_list<int64_t> words)
{
    // 10'000 is stored as 10 27 00 00 in hex; bits 32 and up are dropped.
    for (const int64_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            memory.at(position++) = static_cast<uint8_t>(word >> shift);
}

void I2C_Instrument::Store_Text(size_t position, std::string_view text)
{
    for (size_t k = 0; k < 16; ++k)
        memory.at(position + k) = k < text.size() ? text[k] : ' ';
}

std::optional<int> I2C_Instrument::DAC_Code(uint8_t chip, uint8_t channel) const
{
    const auto code = dac_codes.find({chip, channel});
    return code != dac_codes.end() ? std::optional<int>(static_cast<int16_t>(code->second)) : std::nullopt;
}

std::optional<uint8_t> I2C_Instrument::Switch(uint8_t command) const
{
    const auto value = switches.find(command);
    return value != switches.end() ? std::optional(value->second) : std::nullopt;
}

bool I2C_Instrument::Probe_Or_Reply_Read(const Event& event, uint8_t address,
                                         std::initializer_list<uint8_t> commands) const
{
    const auto among = [&](uint8_t command) { return std::ranges::find(commands, command) != commands.end(); };
    const std::optional<Bytes> frame = event.I2C_Bytes_To(address);
    return event.Probes_I2C(address) || (frame && frame->size() >= 2 && among(frame->at(1))) ||
           (event.Reads_I2C(address) && among(last_command));
}

void I2C_Instrument::Set_Identity(uint16_t model)
{
    // The status takes all ten bytes, the memory just the first eight, which leaves position 8 on
    // for texts.
    const Bytes identity{0, 0, 0x17, 0x39, static_cast<uint8_t>(model), static_cast<uint8_t>(model >> 8), 2, 1, 4, 3};
    std::ranges::copy(identity, status.begin());
    std::copy_n(identity.begin(), 8, memory.begin());
}

void I2C_Instrument::Write_DAC(uint8_t chip, const Bytes& message)
{
    if (message.size() == 3 && (message[0] == 24 || message[0] == 25))
        dac_codes[{chip, message[0]}] = static_cast<uint16_t>(message[1] << 8 | message[2]);
}

Bridging_Instrument::Bridging_Instrument(uint16_t model)
{
    Set_Identity(model);
    write_enable = qmb::I2C_Instrument_Write_Enable;
}

Bytes Bridging_Instrument::Execute(uint8_t command, const Bytes& arguments)
{
    // The count covers the chip's address and its message, as in 4, chip, 24, 0x03, 0xE8, which
    // sets channel 24 to 1000.
    if (command == 0xCC && arguments.size() >= 2 && arguments[0] == arguments.size() - 1)
        Write_Chip(arguments[1], {arguments.begin() + 2, arguments.end()});
    if (command != 0xCD)
        return {};
    Bytes reply = Read_Chip(arguments.at(1));
    reply.insert(reply.begin(), 3, 0xEE);
    return reply;
}

Bytes Bridging_Instrument::Read_Chip(uint8_t chip)
{
    if (chip != 0x90)
        return {};
    return {static_cast<uint8_t>(adc_counts >> 8), static_cast<uint8_t>(adc_counts)};
}

Bridging_Instrument::Count Bridging_Instrument::Count_Cycles(uint8_t divider_control, int prescaler, double clock_rate)
{
    const int divider = (divider_control & 8) != 0 ? 1 : 1 << ((divider_control & 7) + 1);
    const double period = signal_frequency > 0 ? clock_rate * divider * prescaler / signal_frequency : 0;
    // At 4 MHz, undivided, 1 kHz has a period of 4000 clocks: 65536 / 4000 rounds up to 17 cycles,
    // or 68000 clocks, which overflows 16 bits.
    const bool countable = period > 0 && period < 131072;
    const int cycles = countable ? static_cast<int>(std::min(256.0, std::ceil(65536 / period))) : 0;
    const auto clocks = static_cast<uint32_t>(std::lround(cycles * period));

    // 256 cycles are stored as 0, just like no cycles; all_cycles tells them apart.
    status[16] = static_cast<uint8_t>(cycles);
    Report_Clocks(clocks);
    // A period too long to count leaves clocks at 0, so the overflow must also be judged by the
    // period.
    return {.all_cycles = cycles == 256, .clock_overflow = clocks > 0xFFFF || period > 0xFFFF};
}

void Bridging_Instrument::Report_Clocks(uint32_t clocks)
{
    status[17] = static_cast<uint8_t>(clocks);
    status[18] = static_cast<uint8_t>(clocks >> 8);
}

} // namespace sim
