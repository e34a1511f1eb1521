// From a request's voltages to the DAC field of a table word.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb {

/// Converts the levels of one table. It remembers the first level that it had to refuse and the largest one, so a
/// table is built straight through and judged afterwards. A refused level comes out as 0.
class Drive_Converter {
public:
    /// With the selected tester's drive converter, for the measured tasks.
    static Drive_Converter For_Measurement(int32_t voltage_scale);
    /// With its second converter, for the DC bias and the waveform.
    static Drive_Converter For_Output(int32_t voltage_scale);

    /// The code of a voltage, plus an offset in codes. Refuses what the DAC cannot hold.
    int32_t Code(int32_t voltage, int64_t offset = 0);
    /// A code with the tester's drive correction and Drive_Offset applied. Refuses what then no longer fits.
    int32_t Corrected(int32_t code);
    /// A corrected code as the DAC takes it.
    [[nodiscard]] uint32_t Field(int32_t corrected) const { return (static_cast<uint32_t>(corrected) ^ xor_) & mask_; }
    /// All three steps.
    uint32_t Convert(int32_t voltage, int64_t offset = 0) { return Field(Corrected(Code(voltage, offset))); }

    /// Error::None, Error::Voltage_Conversion or Error::Corrected_Voltage_Too_High.
    [[nodiscard]] Error::Code Refusal() const { return refusal_; }
    /// The largest magnitude of a corrected code so far: what the amplifier must be able to take.
    [[nodiscard]] int32_t Largest() const { return largest_; }

private:
    Drive_Converter() = default;
    int32_t Within_Limit(double code, Error::Code refusal);

    double voltage_scale_ = 0;
    double unit_ = 1;
    int32_t limit_ = 0;
    uint32_t xor_ = 0;
    uint32_t mask_ = 0;
    int32_t largest_ = 0;
    Error::Code refusal_ = Error::None;
};

} // namespace qmb
