// The 5521 LCR meter, with a resistor and a capacitor in parallel as its sample.
#pragma once

#include <array>
#include <complex>

#include "simulator/instruments/i2c_instrument.h"

namespace sim {

/// Its DACs are calibrated to 1 mV a count within 10 V, and its ADC to 0.5 mV a count from 100 mV.
class LCR_Meter : public Bridging_Instrument {
public:
    static constexpr uint8_t Address = 0xD6;
    static constexpr std::array<int, 4> Range_Ohms{1'000'000, 100'000, 10'000, 1000};

    LCR_Meter();

    /// At rest, as its reset leaves it: Vout1 and Vout2 at 0.0 V, relay bit 3 and bits 4 to 7 set, and the converter
    /// not exciting the sample. Its switches C5 to C7, whose meaning the meter's protocol leaves open, are not counted.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// The converter puts its excitation on the sample: its function is one of those that step through a pass, not
    /// standby, power-down or a temperature reading.
    [[nodiscard]] bool Excites() const;
    /// By which a library finds it: a probe, or the read of its identity.
    [[nodiscard]] bool Identified_By(const Event& event) const { return Probe_Or_Reply_Read(event, Address, {0xCF}); }

    double sample_siemens = 1e-5;
    double sample_farads = 0;
    /// What the reference impedance of any range reads.
    double reference_counts = 2500;
    /// In 1/32 degree.
    int temperature_counts = 800;
    /// How many reads of the converter's status pass before a result is ready.
    int busy_polls = 0;
    /// The converter never reports the end of a pass.
    bool endless = false;

    uint8_t relays = 0xFF;
    std::array<uint8_t, 256> registers{};

private:
    Bytes Execute(uint8_t command, const Bytes& arguments) override;
    void Write_Chip(uint8_t chip, const Bytes& message) override;
    Bytes Read_Chip(uint8_t chip) override;

    void Count_Frequency();
    void Write_Converter(const Bytes& message);
    void Perform(uint8_t function);
    void Convert();
    [[nodiscard]] std::complex<double> Reading_At(double hertz) const;
    [[nodiscard]] unsigned Register_Value(size_t first, size_t width) const;
    void Set_Register_Pair(size_t first, long value);

    Bytes counter_settings_ = Bytes(5);
    uint8_t pointer_ = 0;
    unsigned point_ = 0;
    int polls_left_ = 0;
};

} // namespace sim
