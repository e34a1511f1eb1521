// The smaller instruments of the accessory bus.
#pragma once

#include <array>

#include "simulator/instruments/i2c_instrument.h"

namespace sim {

/// The 5532. Vout1 has 1 mV a count; Vout2 2 mV a count; the offset DAC 1 mV a count from -5 V.
class Signal_Generator : public Bridging_Instrument {
public:
    static constexpr uint8_t Address = 0xDA;

    Signal_Generator();

    /// At rest, as its reset leaves it: Vout1, Vout2 and the offset at 0.0 V; the waveform and Vout2 relays off (1)
    /// and the cross-connect off (0), or never set.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// By a probe, or the read of its calibration memory, which is its identity.
    [[nodiscard]] bool Identified_By(const Event& event) const { return Probe_Or_Reply_Read(event, Address, {0xC8}); }

private:
    Bytes Execute(uint8_t command, const Bytes& arguments) override;

    uint8_t counter_range_ = 0;
};

/// The 8876. DAC A has 1 mV a count; DAC B 0.5 mV a count from -5 V.
class Matrix_Board : public I2C_Instrument {
public:
    static constexpr uint8_t Address = 0xD8;

    Matrix_Board();

    /// At rest, as its reset leaves it or never set: both DACs at 0.0 V, the IN/OUT relays 2, BANK 0 and BUF 15.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// By a probe, or the read of its identity. Its relays need nothing more; its DACs need its calibration too.
    [[nodiscard]] bool Identified_By(const Event& event) const { return Probe_Or_Reply_Read(event, Address, {0xCF}); }

private:
    Bytes Execute(uint8_t command, const Bytes& arguments) override;
};

/// The CS7.3. Its DACs have 1 mV a count: FBIAS1 from -10 V, FBIAS2 from -11 V, the output from -12 V, the limits from
/// 0.
class Current_Source : public I2C_Instrument {
public:
    static constexpr uint8_t Address = 0xD0;

    explicit Current_Source(uint32_t identity = 0xAC302503);

    void Set_Drives(bool internal, bool external);
    [[nodiscard]] bool Internal_Connected() const { return (status[4] & 0x08) == 0; }
    [[nodiscard]] bool External_Connected() const { return (status[4] & 0x80) == 0; }
    /// At rest neither drive is connected, and FBIAS1, FBIAS2 and the output are at 0.0 V or were never set.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// By a probe, or the read of its identity and calibration.
    [[nodiscard]] bool Identified_By(const Event& event) const { return Probe_Or_Reply_Read(event, Address, {0xC8}); }

    std::array<uint16_t, 4> adc_counts{};
    /// Both drives were connected at some time.
    bool shorted = false;

private:
    Bytes Execute(uint8_t command, const Bytes& arguments) override;
};

class KLNS_Selector : public I2C_Instrument {
public:
    static constexpr uint8_t Address = 0xD2;

private:
    Bytes Execute(uint8_t command, const Bytes& arguments) override;
};

} // namespace sim
