/*
 * Adapts an amplifier's figures to the selected tester, whose capability record supplies monitor
 * ratios, slew rates and speeds. Fit_To_Tester makes up to three passes over a copy of the
 * description, and their order matters, because the monitor pass replaces values that the first
 * pass chose. The older amplifiers and the placeholder are built from fixed figures plus the same
 * record, and the tester's own drive from its drive and timing data.
 */
#include "accessories/amplifiers/range_fitting.h"

#include "accessories/amplifiers/amplifier_ids.h"
#include "common/bytes.h"
#include "common/conversions.h"
#include "tester/eeprom.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// Amplifiers without a controller stay this far below their rating.
constexpr int32_t Headroom_mV = 500;

// The amplifiers whose monitor ratio and slew rate are the tester's, on every model
constexpr ID_Range Monitored_As_200V[] = {{0xA0002006, 0xA0002009}, {0xA1002006, 0xA1002009}};
constexpr ID_Range Monitored_As_100V[] = {
    {0xA2001006, 0xA2001009}, {0xA2002006, 0xA2002009}, {0xA0000307}, {0xA0001007}, {0xA1000307}, {0xA1001007}};

void Take_Monitor_And_Slew(Amplifier_Range& range, const Tester_Amplifier_Limits& limits)
{
    range.Monitor_Ratio = limits.Monitor_Ratio;
    range.Slew_Rate = limits.Ramp_Rate;
}

// Two sources have other names than their targets: the fall time comes from the minimum pulse
// width, and the small-signal bandwidth from the maximum frequency.
void Take_Speed(Amplifier_Range& range, const Tester_Amplifier_Limits& limits)
{
    range.Rise_Time = limits.Rise_Time;
    range.Fall_Time = limits.Min_Pulse_Width;
    range.Large_Signal_Bandwidth = limits.Bandwidth_Hz;
    range.Small_Signal_Bandwidth = limits.Maximum_Frequency_Hz;
}

// Keeps the voltage limit, current limit, gain and offsets that the caller filled in.
Amplifier_Range Range_From(const Tester_Amplifier_Limits& limits, Amplifier_Range range)
{
    Take_Monitor_And_Slew(range, limits);
    Take_Speed(range, limits);
    return range;
}

/// The series of family 101 that does not slow its amplifier down.
bool Is_HQX_Tester()
{
    return Tester_Family == Family_101 && Starts_With_Ignoring_Case(Tester_Serial_Number(), "HQX");
}

const Tester_Amplifier_Limits& Expander_Limits(uint32_t id)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    return id == Amp_ID::Expander_200V ? tester.Amplifier_200V : tester.Amplifier_100V_Fast;
}

void Fit_By_Amplifier(Internal_Amp_Description& amplifier)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const uint32_t id = amplifier.id;
    for (Amplifier_Range& range : amplifier.ranges) {
        if (Is_Expander_Amplifier(id)) {
            // Subtracts in 64 bits so that a very low limit cannot overflow; 100000 becomes 99500.
            range.Voltage_Limit = Saturate(int64_t{range.Voltage_Limit} - Headroom_mV);
            Take_Monitor_And_Slew(range, Expander_Limits(id));
        } else if (Is_In(Monitored_As_200V, id)) {
            Take_Monitor_And_Slew(range, tester.Amplifier_200V);
        } else if (Is_In(Monitored_As_100V, id) || Is_In(Single_Range_PIC_Group, id)) {
            // An ID that matches none of these groups keeps the monitor ratio and slew rate it
            // came with.
            Take_Monitor_And_Slew(range, tester.Amplifier_100V);
        }
    }
}

/// The earlier testers read every amplifier through a divider of their own, and do not admit the rated voltage itself.
void Fit_Monitor(Internal_Amp_Description& amplifier)
{
    constexpr uint32_t first_later_version = 6;
    constexpr int32_t most_for_100_v_divider = 101000;
    // The version counts for family 101 only: version 6 leaves here, version 5 goes on.
    if (Family_Is(Family_48, Family_102, Family_103) ||
        (Tester_Family == Family_101 && Tester_Version_Byte >= first_later_version))
        return;

    const Tester_Capability_Record& tester = Selected_Capabilities();
    // The highest range decides for the whole amplifier. One that reaches 200001 mV uses the 200 V
    // figures in its lower ranges too, while one that ends at 100001 mV stays with the 100 V
    // figures.
    const bool above_100_v = amplifier.ranges.back().Voltage_Limit > most_for_100_v_divider;
    for (Amplifier_Range& range : amplifier.ranges) {
        // Clears the lowest bit, so 100001 becomes 100000 and even limits stay as they are.
        range.Voltage_Limit &= ~1;
        range.Monitor_Offset = 0;
        Take_Monitor_And_Slew(range, above_100_v ? tester.Amplifier_200V : tester.Amplifier_100V);
    }
}

void Fit_Speed(Internal_Amp_Description& amplifier)
{
    const uint32_t hundreds_of_volts = Hundreds_Of_Volts(amplifier.id);
    if (hundreds_of_volts == 5 || Family_Is(Family_102, Family_103) || Is_HQX_Tester())
        return;

    const Tester_Capability_Record& tester = Selected_Capabilities();
    if (Is_Expander_Amplifier(amplifier.id)) {
        for (Amplifier_Range& range : amplifier.ranges)
            Take_Speed(range, Expander_Limits(amplifier.id));
    } else {
        // With a controller only the first range takes the tester's speed; the higher ones keep
        // their own.
        Take_Speed(amplifier.ranges.front(), hundreds_of_volts == 2 ? tester.Amplifier_200V : tester.Amplifier_100V);
    }
}

} // namespace

Amplifier_Range Own_Drive_Range()
{
    constexpr int64_t ticks_per_millisecond = 100000;
    const int32_t full_scale = Selected_Capabilities().Drive.Full_Scale_mV;
    const Tester_Timing_Record& timing = Get_Tester_Timing_Record();
    // The 64-bit factor comes first, so the product cannot overflow, and a rise time of 0 is
    // divided as 1. For example, 10000 mV and a rise time of 100 give 10000 x 100000 / 100 =
    // 10000000.
    return {.Voltage_Limit = full_scale,
            .Current_Limit = 20000,
            .Slew_Rate = Saturate(full_scale * ticks_per_millisecond / std::max(timing.Rise_Time, 1)),
            .Gain = 1000,
            .Monitor_Ratio = 1000,
            .Rise_Time = timing.Rise_Time,
            .Fall_Time = timing.Min_Pulse_Width,
            .Large_Signal_Bandwidth = timing.Bandwidth_Hz,
            .Small_Signal_Bandwidth = timing.Bandwidth_Hz};
}

// Every ID except Older_200V is described as the 100 V amplifier.
Internal_Amp_Description Describe_Older_Amplifier(uint32_t id)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const bool is_200_v = id == Amp_ID::Older_200V;
    Amplifier_Range range =
        is_200_v ? Range_From(tester.Amplifier_200V,
                              {.Voltage_Limit = 200000 - Headroom_mV, .Current_Limit = 50000, .Gain = -20000})
                 : Range_From(tester.Amplifier_100V,
                              {.Voltage_Limit = 100000 - Headroom_mV, .Current_Limit = 100000, .Gain = -10000});
    // Replaces the bandwidths that Range_From has just taken from the tester, so it must come
    // after it.
    if (Is_HQX_Tester())
        range.Large_Signal_Bandwidth = range.Small_Signal_Bandwidth = is_200_v ? 30000 : 50000;

    // Both results carry the same ID, so afterwards only the names and figures tell the two apart.
    if (is_200_v)
        return {Amp_ID::Older, " KVT 200V      ", " hCD2-0000     ", {range}};
    return {Amp_ID::Older, " KVT 100V      ", " hCD1-0000     ", {range}};
}

Internal_Amp_Description Describe_Placeholder_Amplifier()
{
    Amplifier_Range range = Range_From(Selected_Capabilities().Amplifier_100V,
                                       {.Voltage_Limit = 500001, .Current_Limit = 20000, .Gain = 51000});
    // Range_From has put the tester's 100 V ratio here, so the placeholder's own must be set
    // afterwards. Fit_Monitor can still replace it on the testers it handles.
    range.Monitor_Ratio = 51000;
    return Fit_To_Tester({Amp_ID::First_500V, " 500V Default", "   500V-000 ", {range}});
}

// Needs at least one range, because the later passes use the first and the last one.
Internal_Amp_Description Fit_To_Tester(Internal_Amp_Description amplifier)
{
    Fit_By_Amplifier(amplifier);
    if (Tester_Family != Family_90) {
        Fit_Monitor(amplifier);
        Fit_Speed(amplifier);
    }
    return amplifier;
}

} // namespace qmb
