/*
 * Works out what the meter's converter and frequency counter would report for the configured
 * sample and signal. Frames arrive through Execute; chip messages go on to Write_Chip, where a
 * write to the control register runs Perform and, for a point of a pass, Convert. The results land
 * in the registers at once, and Read_Chip hands them out a byte at a time at the pointer. The
 * relays choose the range and whether the sample or the reference is measured, so they must be set
 * before the conversion.
 */
#include "simulator/instruments/lcr_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

constexpr uint8_t Converter = 0x1A;
constexpr uint8_t Output_DAC = 0x1E;
constexpr uint8_t Control_Register = 0x80;
constexpr uint8_t Status_Register = 0x8F;

// The functions of the control register's upper half that drive the sample: at the start frequency, for the first
// point, for the next, and for the same again.
constexpr unsigned Excite = 1;
constexpr unsigned Repeat = 4;

} // namespace

LCR_Meter::LCR_Meter() : Bridging_Instrument(0x5521)
{
    // The two texts fill bytes 8 to 39, and the four words from 41 end just before byte 57.
    Store_Text(8, "KVT 5521 LCR");
    Store_Text(24, "Rev B");
    memory[40] = 4;
    Store_Words(41, {Range_Ohms[0], Range_Ohms[1], Range_Ohms[2], Range_Ohms[3]});
    memory[57] = 2;
    Store_Words(58, {11, 12, 21, 22});
    Store_Words(90, {10'000, 1'000'000, 0, 10'000, 1'000'000, 0, 500'000, 100, 20, 60'000, 8, 130, 61'000, 12});
}

std::vector<Live_Output> LCR_Meter::Live_Outputs() const
{
    std::vector<Live_Output> live;
    Add_Unless_At_Rest(live, *this, "Vout1 of the LCR meter", {Output_DAC, 24}, 0, 0.001);
    Add_Unless_At_Rest(live, *this, "Vout2 of the LCR meter", {Output_DAC, 25}, 0, 0.001);
    // The low three bits choose the reference and the range, so they don't count for rest.
    Add_Unless_At_Rest(live, *this, "the relays of the LCR meter at " + Hex({relays}),
                       [](const LCR_Meter& meter) { return (meter.relays & 0xF8) == 0xF8; });
    Add_Unless_At_Rest(live, *this, "the excitation of the LCR meter's converter",
                       [](const LCR_Meter& meter) { return !meter.Excites(); });
    return live;
}

bool LCR_Meter::Excites() const
{
    const unsigned function = registers[Control_Register] >> 4;
    return function >= Excite && function <= Repeat;
}

Bytes LCR_Meter::Execute(uint8_t command, const Bytes& arguments)
{
    // Kept until command 0xDF starts a count, which uses these settings.
    if (command == 0xD0)
        counter_settings_ = arguments;
    if (command == 0xDF)
        Count_Frequency();
    return Bridging_Instrument::Execute(command, arguments);
}

void LCR_Meter::Count_Frequency()
{
    constexpr double clock_rate = 4e6;
    // at() throws when fewer than five settings were sent, which also covers the unchecked indexes
    // below.
    const uint8_t gates = counter_settings_.at(4);
    bool completed = false;
    if (counter_settings_[1] == 0) {
        const Count count = Count_Cycles(counter_settings_[0], counter_settings_[3] != 0 ? 10 : 1, clock_rate);
        completed = count.all_cycles && !count.clock_overflow;
        status[Counter_Gates] = gates;
    } else {
        // One period is timed in gates of 65536 clocks. With 3 gates and 50 Hz it takes 80000
        // clocks: one full gate is used, 2 remain, and the low 16 bits report 14464. Without a
        // signal the time runs out and no gates remain.
        const double longest = gates * 65536.0;
        const double period = signal_frequency > 0 ? std::min(clock_rate / signal_frequency, longest) : longest;
        const auto clocks = static_cast<uint32_t>(std::lround(period));
        completed = period < longest;
        Report_Clocks(clocks);
        status[Counter_Gates] = static_cast<uint8_t>(gates - (clocks >> 16));
    }
    status[Counter_Status] = completed ? 0x40 : 0;
}

void LCR_Meter::Write_Chip(uint8_t chip, const Bytes& message)
{
    if (chip == Converter)
        Write_Converter(message);
    else if (chip == 0x82 && message.at(0) == 1)
        relays = message.at(1);
    else
        Write_DAC(chip, message);
}

Bytes LCR_Meter::Read_Chip(uint8_t chip)
{
    if (chip != Converter)
        return Bridging_Instrument::Read_Chip(chip);
    // The result is already in the registers; the status reads 0 until the busy polls are used up.
    if (pointer_ == Status_Register && polls_left_ > 0) {
        --polls_left_;
        return {0};
    }
    return {registers[pointer_]};
}

void LCR_Meter::Write_Converter(const Bytes& message)
{
    // 0xB0 sets the pointer and 0xA0 fills a block from it, without moving it. Any other first
    // byte is a register number, and this is the one form that can start a function.
    if (message.at(0) == 0xB0) {
        pointer_ = message.at(1);
    } else if (message[0] == 0xA0) {
        for (size_t k = 0; k < message.at(1); ++k)
            registers.at(pointer_ + k) = message.at(2 + k);
    } else {
        registers[message[0]] = message.at(1);
        if (message[0] == Control_Register)
            Perform(message[1] >> 4);
    }
}

void LCR_Meter::Perform(uint8_t function)
{
    registers[Status_Register] = 0;
    polls_left_ = busy_polls;
    // Function 2 starts a pass, 3 steps on and 4 repeats the point. The point must change before
    // Convert, which derives the frequency from it.
    if (function == 2)
        point_ = 0;
    if (function == 3)
        ++point_;
    if (function >= 2 && function <= 4)
        Convert();
    // The temperature keeps 14 bits, so -32 counts become 0x3FE0.
    if (function == 9) {
        Set_Register_Pair(0x92, temperature_counts & 0x3FFF);
        registers[Status_Register] = 1;
    }
}

void LCR_Meter::Convert()
{
    // A C3 switch that was never sent counts as 0 and gives the full 16 MHz.
    const double clock = 16e6 / (1 << (switches[0xC3] & 3));
    const double code = Register_Value(0x82, 3) + static_cast<double>(point_) * Register_Value(0x85, 3);
    // At 16 MHz a code of 33554 is about 999.99 Hz.
    const std::complex<double> reading = Reading_At(code * clock / 4 / (1 << 27));
    Set_Register_Pair(0x94, std::lround(reading.real()));
    Set_Register_Pair(0x96, std::lround(reading.imag()));
    // A setting of 2 steps gives three points: 0 and 1 report 2, and point 2 reports 6.
    registers[Status_Register] = point_ >= Register_Value(0x88, 2) && !endless ? 6 : 2;
}

// The amplifier's feedback resistor equals the range's reference. Its lag takes the readings through every quadrant.
std::complex<double> LCR_Meter::Reading_At(double hertz) const
{
    const double ohms = Range_Ohms.at(relays >> 1 & 3);
    const std::complex<double> sample{sample_siemens, 2 * std::numbers::pi * hertz * sample_farads};
    // With the default 1e-5 siemens and no capacitance, the 100 kOhm range reads 2500 counts and
    // the 1 MOhm range 25000.
    const std::complex<double> ideal = reference_counts * ((relays & 1) != 0 ? 1.0 : sample * ohms);
    const double lag = hertz / 1500;
    // The limit keeps both parts within a signed 16-bit register pair. The lag is the same for
    // sample and reference at one frequency, so it cancels in their ratio.
    return std::polar(std::min(std::abs(ideal), 32'000.0), std::arg(ideal) - lag);
}

unsigned LCR_Meter::Register_Value(size_t first, size_t width) const
{
    unsigned value = 0;
    for (size_t k = 0; k < width; ++k)
        value = value << 8 | registers[first + k];
    return value;
}

void LCR_Meter::Set_Register_Pair(size_t first, long value)
{
    registers[first] = static_cast<uint8_t>(value >> 8);
    registers[first + 1] = static_cast<uint8_t>(value);
}

} // namespace sim
