/*
 * Converts the measured drift to a current, expresses it as a voltage on the fine DAC, and moves
 * that DAC by a damped part of it. When the result leaves the fine DAC's scale and there is a
 * coarse DAC, both are set anew from their combined current and the correction. Each call starts
 * from the codes that the DACs hold, so repeated passes close in on the drift.
 */
#include "measurement/compensation_dacs.h"

#include <algorithm>
#include <cmath>

#include "common/conversions.h"
#include "common/run_state.h"
#include "measurement/task_setup.h"
#include "measurement/time_units.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// Each pass applies only this share of the correction, so that the loop does not overshoot.
constexpr double Damping = 2.5;

struct Current_DAC {
    explicit Current_DAC(const Tester_Compensation_DAC& dac)
        : full_scale(dac.Full_Scale_mV / 1000.0), half_range(std::ldexp(1.0, dac.Bits - 1)), ohms(dac.Resistance_Ohm)
    {
    }

    [[nodiscard]] double Sign() const { return full_scale < 0 ? -1 : 1; }
    [[nodiscard]] double Volts(double code) const { return code / half_range * full_scale; }
    [[nodiscard]] double Amps(double code) const { return Volts(code) / ohms; }
    // Full scale enters as a magnitude, so the code takes the sign of the voltage. With 12 bits
    // and 5 V, -1 V is -409.6 and becomes -409.
    [[nodiscard]] double Code(double volts) const { return std::trunc(volts / std::abs(full_scale) * half_range); }
    [[nodiscard]] bool Reaches(double volts) const { return std::abs(volts) <= std::abs(full_scale); }

    double full_scale; ///< In volts.
    double half_range; ///< In codes.
    double ohms;
};

double Amps_Of(const Drift& drift, const Tester_Capability_Record& tester)
{
    const Tester_ADC& sense = tester.Sense_ADC;
    const double volts =
        std::abs(sense.Full_Scale_mV / 1000.0) * static_cast<double>(drift.counts) / std::ldexp(1.0, sense.Bits - 1);
    const double farads = static_cast<double>(drift.reference_value) / tester.Reference_Scale * 1e-12;
    // Charge over time: 1 V on 100 pF after 100000 ticks, or 1 ms, is 100 nA before the charge
    // factor. The time must not be zero.
    return volts * farads / (static_cast<double>(drift.time) * Seconds_Per_Tick) * tester.Charge_Factor;
}

Error::Code Set_Fine_DAC(const Current_DAC& fine, double volts)
{
    // Full scale itself is one code more than the DAC has.
    return Set_Compensation_DAC_1(Truncate(std::min(fine.Code(volts), fine.half_range - 1)));
}

/// Puts the present compensation and the correction on the coarse DAC, and what is left of them on the fine one.
Error::Code Hand_Over_To_Coarse_DAC(const Current_DAC& fine, const Current_DAC& coarse, double correction)
{
    const double total = fine.Amps(Compensation_DAC_1_Value) * fine.Sign() +
                         coarse.Amps(Compensation_DAC_2_Value) * coarse.Sign() + correction;
    const double code = coarse.Code(coarse.ohms * total * coarse.Sign());
    // Written as a negation so that a NaN is refused too.
    if (!(code >= -coarse.half_range && code < coarse.half_range))
        return Error::Drift_Not_Compensated;
    if (const Error::Code failure = Set_Compensation_DAC_2(Truncate(code)))
        return failure;

    // Worked out from the truncated code, so the fine DAC also makes up what the coarse one lost
    // by truncation.
    const double remainder = fine.Sign() * (total - coarse.Amps(code)) * fine.ohms;
    return fine.Reaches(remainder) ? Set_Fine_DAC(fine, remainder) : Error::Drift_Not_Compensated;
}

} // namespace

Trim_Outcome Adjust_Compensation_DACs(const Drift& drift)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const Current_DAC fine(tester.Compensation_DAC_1);
    const double amps = Amps_Of(drift, tester);
    const double correction = fine.Sign() * fine.ohms * amps;
    const double step = std::abs(fine.Volts(1));
    if (std::abs(correction) < step)
        return {};

    // With a step of 2 mV, a correction of 10 mV moves the DAC by 4 mV, and one of 3 mV by 2 mV
    // instead of 1.2, which might leave the code where it was.
    const double change = std::copysign(std::max(std::abs(correction / Damping), step), correction);
    const double volts = fine.Volts(Compensation_DAC_1_Value) + change;
    if (fine.Reaches(volts))
        return {.error = Set_Fine_DAC(fine, volts), .changed = true};
    if (tester.Has_Compensation_DAC_2 == 0)
        return {.error = Error::Drift_Not_Compensated};
    return {.error = Hand_Over_To_Coarse_DAC(fine, Current_DAC(tester.Compensation_DAC_2), amps), .changed = true};
}

} // namespace qmb
