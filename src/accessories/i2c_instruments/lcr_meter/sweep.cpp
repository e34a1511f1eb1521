/*
 * Finds the range that suits the sample, measures the reference and sample paths at each
 * frequency, and turns the raw counts into admittance and phase in the same buffers. The sweep
 * parameters are passed to the converter through the record, so the code here overwrites the
 * host's values for a partial pass and puts them back on every way out. Sweep checks the
 * parameters, searches a range at the start frequency, measures one or two segments, and converts
 * only when all of them are in.
 */
#include "accessories/i2c_instruments/lcr_meter/sweep.h"

#include <array>
#include <cmath>
#include <optional>

#include <gsl/util>

#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/lcr_meter/controller.h"
#include "accessories/i2c_instruments/lcr_meter/impedance_converter.h"
#include "accessories/i2c_instruments/lcr_meter/record.h"
#include "common/conversions.h"

namespace qmb::lcr {
namespace {

/// Below this the converter needs its slow clock to see enough of a cycle.
constexpr double Crossover_Frequency = 7000;

constexpr double Min_Start_Frequency = 100;
constexpr double Min_Increment_Frequency = 0.1;
constexpr double Max_Frequency = 100'000;
// The end may lie slightly above Max_Frequency, as a sweep has at least one step: from 100 000 Hz,
// 11 steps of 1 Hz just pass.
constexpr double Max_End_Frequency = 100'011;
// A sweep has one point more than it has increments, so up to 512.
constexpr int32_t Max_Increments = 511;
constexpr int32_t Max_Settling_Cycles = 2044;

// Angle adds this and Phase_In_Degrees divides by it, so both must use the same constant for a
// half turn to come out as 180 degrees.
constexpr double Half_Turn = 3.141592654;

struct Sweep_Parameters {
    double start;
    double step;
    int32_t increments;
    int32_t settling_cycles;

    static Sweep_Parameters In_Record()
    {
        return {Meter.Start_Frequency, Meter.Increment_Frequency, Meter.Increments, Meter.Settling_Cycles};
    }

    void Put_Into_Record() const
    {
        Meter.Start_Frequency = start;
        Meter.Increment_Frequency = step;
        Meter.Increments = increments;
        Meter.Settling_Cycles = settling_cycles;
    }
};

/// The raw readings of one frequency.
struct Point {
    double real;
    double imaginary;
    double reference_real;
    double reference_imaginary;

    static Point At(int32_t index)
    {
        return {Meter.Real[index], Meter.Imaginary[index], Meter.Reference_Real[index],
                Meter.Reference_Imaginary[index]};
    }

    void Put_At(int32_t index) const
    {
        Meter.Real[index] = real;
        Meter.Imaginary[index] = imaginary;
        Meter.Reference_Real[index] = reference_real;
        Meter.Reference_Imaginary[index] = reference_imaginary;
    }
};

/// False for NaN.
bool Is_Within(double value, double lowest, double highest)
{
    return value >= lowest && value <= highest;
}

Error::Code Check(const Sweep_Parameters& sweep)
{
    if (!Is_Within(sweep.start, Min_Start_Frequency, Max_Frequency))
        return Error::LCR_Start_Frequency;
    if (!Is_Within(sweep.step, Min_Increment_Frequency, Max_Frequency))
        return Error::LCR_Increment_Frequency;
    if (!Is_Within(sweep.increments, 1, Max_Increments))
        return Error::LCR_Increment_Count;
    if (!Is_Within(sweep.settling_cycles, 1, Max_Settling_Cycles))
        return Error::LCR_Settling_Cycles;
    // Parameters that are each in range can still end too high: 100 Hz with 511 steps of 200 Hz
    // ends at 102 300.
    if (sweep.start + sweep.increments * sweep.step > Max_End_Frequency)
        return Error::LCR_End_Frequency;
    return Error::None;
}

// ---- Arithmetic

double Magnitude(double real, double imaginary)
{
    return std::sqrt(real * real + imaginary * imaginary);
}

double Angle(double real, double imaginary)
{
    // Without this, 0 / 0 would give NaN.
    if (real == 0 && imaginary == 0)
        return 0;
    // The arctangent alone covers only the right half of the plane. For (-1, 1) it gives -45
    // degrees, and the half turn added below makes that 135. A real part of 0 gives an infinite
    // quotient and so a quarter turn.
    const double angle = std::atan(imaginary / real);
    if (real >= 0)
        return angle;
    return imaginary >= 0 ? angle + Half_Turn : angle - Half_Turn;
}

double Phase_In_Degrees(const Point& point)
{
    const double radians = Angle(point.real, point.imaginary) - Angle(point.reference_real, point.reference_imaginary);
    const double degrees = radians * 180 / Half_Turn;
    // The difference of two angles can exceed a half turn, so it is brought back above -180 and up
    // to 180: 170 less -170 is 340, which becomes -20.
    if (degrees > 180)
        return degrees - 360;
    return degrees <= -180 ? degrees + 360 : degrees;
}

/// Siemens per count. Nothing when the reference path gave no signal to scale by.
std::optional<double> Gain_Factor(const Point& point, int32_t range)
{
    // The reference path passes 1 / ohms siemens. If it reads 10 000 counts at 1000 ohms, there
    // are 10 000 000 counts to the siemens, and a sample that reads 5000 counts has 0.0005
    // siemens, or 2000 ohms.
    const double counts_per_siemens =
        Magnitude(point.reference_real, point.reference_imaginary) * Meter.Range_Ohms[range];
    return counts_per_siemens != 0 ? std::optional{1 / counts_per_siemens} : std::nullopt;
}

/// The range of the lowest reference impedance that still exceeds the sample's.
int32_t Range_For(double ohms)
{
    // This relies on Range_Ohms falling from one range to the next. With 10 000, 1000 and 100, a
    // sample of 500 ohms gives range 1. A sample above them all, or an empty table, gives range 0.
    int32_t range = 0;
    while (range + 1 < Range_Count() && Meter.Range_Ohms[range + 1] > ohms)
        ++range;
    return range;
}

// ---- Measuring

Error::Code Run_Pass_On(Path path, int32_t first_point)
{
    // Run_Pass leaves the index at the last point, so it has to be set back before the second
    // path.
    Meter.Point_Index = first_point;
    return Run_Until_Failure([&] { return Select_Path(path); }, Run_Pass);
}

Error::Code Measure_Both_Paths(int32_t first_point)
{
    return Run_Until_Failure([&] { return Run_Pass_On(Path::Reference, first_point); },
                             [&] { return Run_Pass_On(Path::Sample, first_point); });
}

Error::Code Switch_To_Range(int32_t range)
{
    Meter.Range_Index = range;
    return Select_Range(range);
}

/// A sample far below the range's impedance saturates the converter, so the search may take several steps.
/// It only ever moves on, and therefore ends.
Error::Code Search_Range()
{
    for (;;) {
        const int32_t tried = Meter.Range_Index;
        if (const Error::Code error = Measure_Both_Paths(0); error != Error::None)
            return error;

        // The pass measures two points, but the first is enough to judge the range by.
        const Point point = Point::At(0);
        const auto gain = Gain_Factor(point, tried);
        if (!gain)
            return Error::LCR_Not_Responding;
        // A sample that gives no signal comes out as infinite ohms. Range_For then answers 0, and
        // the search stays where it is.
        const double ohms = 1 / (*gain * Magnitude(point.real, point.imaginary));

        // Taking the larger index keeps the search from going back and forth: if range 0 suggests
        // 2 and range 2 then suggests 1, it stays at 2 and ends.
        const Error::Code error = Switch_To_Range(std::max(Range_For(ohms), tried));
        if (error != Error::None || Meter.Range_Index == tried)
            return error;
    }
}

/// A sweep across the crossover frequency is measured in two segments, each with a clock and a range of its own.
struct Segments {
    int32_t last_low_point;
    int32_t low_range;
    int32_t high_range;

    [[nodiscard]] int32_t Range_Of(int32_t point) const { return point <= last_low_point ? low_range : high_range; }
};

int32_t Last_Low_Point(const Sweep_Parameters& sweep)
{
    // From 1000 Hz in 20 steps of 1000 Hz this is 6, the point at 7000 Hz. A result equal to the
    // increments means a single segment. Otherwise it is at least 1, so the low segment owns
    // points 0 and 1, which the second range search overwrites.
    const int32_t steps = Truncate((Crossover_Frequency - sweep.start) / sweep.step);
    return steps >= 1 && steps < sweep.increments ? steps : sweep.increments;
}

Error::Code Measure_Segments(const Sweep_Parameters& sweep, Segments& segments)
{
    const auto restore = gsl::finally([&] { sweep.Put_Into_Record(); });

    Meter.Increments = segments.last_low_point;
    if (const Error::Code error = Measure_Both_Paths(0);
        error != Error::None || segments.last_low_point == sweep.increments)
        return error;

    const int32_t first_high_point = segments.last_low_point + 1;
    // The high segment is given to the converter as a sweep of its own. In the example of 20
    // steps, point 7 starts it at 8000 Hz with 13 increments, which fill points 7 to 20.
    Meter.Start_Frequency = sweep.start + first_high_point * sweep.step;
    Meter.Increments = sweep.increments - first_high_point;

    // The search measures into the first two points.
    const std::array kept{Point::At(0), Point::At(1)};
    // This reads the start frequency just set, and so picks the clock and range for the high
    // segment. On return it puts back the segment's parameters, not the host's; those come back
    // when this function ends.
    const Error::Code error = Select_Range_Automatically();
    kept[0].Put_At(0);
    kept[1].Put_At(1);
    segments.high_range = Meter.Range_Index;
    return error != Error::None ? error : Measure_Both_Paths(first_high_point);
}

Error::Code Convert_To_Admittance(int32_t last_point, const Segments& segments)
{
    for (int32_t index = 0; index <= last_point; ++index) {
        // A copy, because the lines below overwrite the buffers with siemens while the phase still
        // needs the raw counts.
        const Point point = Point::At(index);
        const auto gain = Gain_Factor(point, segments.Range_Of(index));
        if (!gain)
            return Error::LCR_Not_Responding;
        Meter.Real[index] = *gain * point.real;
        Meter.Imaginary[index] = *gain * point.imaginary;
        Meter.Phase[index] = Phase_In_Degrees(point);
    }
    return Error::None;
}

} // namespace

Error::Code Select_Range_Automatically()
{
    const Sweep_Parameters sweep = Sweep_Parameters::In_Record();
    const auto restore = gsl::finally([&] { sweep.Put_Into_Record(); });
    // One increment of 1 Hz keeps the trial pass short and close to the frequency that the range
    // is chosen for.
    Sweep_Parameters{.start = sweep.start, .step = 1.0, .increments = 1, .settling_cycles = 15}.Put_Into_Record();

    const Clock clock = sweep.start < Crossover_Frequency ? Clock::Slow : Clock::Fast;
    // The search can only move to higher indices, so it has to start from range 0.
    return Run_Until_Failure([&] { return Select_Clock(clock); }, [] { return Switch_To_Range(0); }, Search_Range);
}

Error::Code Sweep()
{
    const Sweep_Parameters sweep = Sweep_Parameters::In_Record();
    // Cleared before the check, so that a refused sweep does not leave the readings of the one
    // before.
    Clear_Readings();
    const Error::Code refusal = Check(sweep);
    Meter.Sweep_Check = refusal;
    if (refusal != Error::None)
        return refusal;
    if (const Error::Code error = Select_Range_Automatically(); error != Error::None)
        return error;

    // Should this fail, the choice of the path that follows carries the same relay byte.
    Set_Sweep_Relay(true);
    // The range is the one that the search has just settled on. The high range stays 0 unless
    // there is a second segment, and Range_Of does not use it otherwise.
    Segments segments{.last_low_point = Last_Low_Point(sweep), .low_range = Meter.Range_Index};
    const Error::Code error = Run_Until_Failure([&] { return Measure_Segments(sweep, segments); },
                                                [&] { return Convert_To_Admittance(sweep.increments, segments); });
    // The relay is released after a failed measurement too, and the measurement's error is given
    // before the relay's.
    return First_Failure({error, Set_Sweep_Relay(false)});
}

} // namespace qmb::lcr
