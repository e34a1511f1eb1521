// From a request's voltages to the DAC field of a table word.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "QMB_USB_Driver.h"
#include "common/drive_offset.h"
#include "common/error.h"
#include "tester/calibration.h"

namespace qmb {

// The conversions are inline, since a table converts every one of its up to 32000 points.

inline int32_t Largest_Code(const Tester_Converter& dac)
{
    return (1 << (dac.DAC_Bits - 1)) - 1;
}
/// The Voltage_Scale with which the drive's full scale is a voltage of 2^(bits - 1).
int32_t Unity_Voltage_Scale(const Tester_Converter& dac);
/// A signed code as the DAC takes it.
inline uint32_t DAC_Field(const Tester_Converter& dac, int64_t code)
{
    return (static_cast<uint32_t>(code) ^ dac.DAC_XOR) & dac.DAC_Mask;
}

/// Converts the levels of one table. It remembers the first level that it had to refuse and the largest one, so a
/// table is built straight through and judged afterwards. A refused level comes out as 0.
class Drive_Converter {
public:
    /// With the selected tester's drive converter, for the measured tasks.
    static Drive_Converter For_Measurement(int32_t voltage_scale);
    /// With its second converter, for the DC bias and the waveform.
    static Drive_Converter For_Output(int32_t voltage_scale);

    /// The code of a voltage, plus an offset in codes. Refuses what the DAC cannot hold.
    int32_t Code(int32_t voltage, int64_t offset = 0)
    {
        return Within_Limit(std::trunc(voltage * voltage_scale_ / unit_) + static_cast<double>(offset),
                            Error::Voltage_Conversion);
    }
    /// A code with the tester's drive correction and Drive_Offset applied. Refuses what then no longer fits.
    int32_t Corrected(int32_t code)
    {
        const int32_t corrected =
            Within_Limit(static_cast<double>(correction_ * code - Drive_Offset), Error::Corrected_Voltage_Too_High);
        largest_ = std::max(largest_, std::abs(corrected));
        return corrected;
    }
    [[nodiscard]] uint32_t Field(int32_t corrected) const { return DAC_Field(dac_, corrected); }
    /// All three steps, from a voltage to its DAC field.
    uint32_t Convert(int32_t voltage, int64_t offset = 0) { return Field(Corrected(Code(voltage, offset))); }

    /// Error::None, Error::Voltage_Conversion or Error::Corrected_Voltage_Too_High.
    [[nodiscard]] Error::Code Refusal() const { return refusal_; }
    /// The largest magnitude of a corrected code so far: what the amplifier must be able to take.
    [[nodiscard]] int32_t Largest() const { return largest_; }

private:
    Drive_Converter(const Tester_Converter& dac, int32_t voltage_scale);
    int32_t Within_Limit(double code, Error::Code refusal)
    {
        if (std::abs(code) <= Largest_Code(dac_))
            return static_cast<int32_t>(code);
        if (refusal_ == Error::None)
            refusal_ = refusal;
        return 0;
    }

    Tester_Converter dac_;
    double voltage_scale_;
    double unit_;
    int64_t correction_ = Drive_DAC_Correction.Factor(); ///< Which the tester's memory gave at its selection.
    int32_t largest_ = 0;
    Error::Code refusal_ = Error::None;
};

} // namespace qmb
