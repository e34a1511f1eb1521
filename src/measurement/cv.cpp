// The C/V task: the sample's answer to a small tickle at each of a series of bias levels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "accessories/amplifiers/hv_interface.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "common/amplifier_state.h"
#include "common/conversions.h"
#include "common/run_state.h"
#include "measurement/compensation.h"
#include "measurement/cv_table.h"
#include "measurement/measured_task.h"
#include "measurement/tables.h"
#include "measurement/tasks.h"
#include "measurement/time_units.h"
#include "tester/models.h"

namespace qmb {
namespace {

// The first run and up to two repeats.
constexpr int Tries_Per_Point = 3;
constexpr size_t Bias_Move_Words = 20;

int32_t Drive_Polarity()
{
    return Selected_Capabilities().Drive.Full_Scale_mV < 0 ? -1 : 1;
}

/// One of the record's drive values as it comes out of the request's amplifier.
double Scale_Drive_Value(const Tester_Request_Block& request, int32_t value)
{
    // Divides by 1000 and by half the DAC's range: with 12 bits, 2048000 gives 1.
    const double own = std::ldexp(value / 1000.0, 1 - Selected_Capabilities().Drive.DAC_Bits);
    if (request.Amplifier_Mode < Internal_Amplifier_Mode)
        return own;
    // Either gain is in thousandths: -20000 multiplies by 20.
    const double gain =
        request.Amplifier_Mode == Internal_Amplifier_Mode ? Current_Amp_Range().Gain : HVI_Identity_Cache.range.gain;
    return std::abs(gain) * own / 1000;
}

// A wait that is too short is refused together with the limit; one that is too long returns its
// code alone.
Error::Code Check_Wait(Tester_Request_Block& request, int32_t wait, const Tester_Delay_Limits& limits,
                       Error::Code too_short, Error::Code too_long)
{
    if (wait < limits.Min)
        return Refuse_With_Limit(request, too_short, limits.Min);
    return Beyond_Longest(wait, limits.Max_ms) ? too_long : Error::None;
}

/// The result of a step, in sense counts, from the samples of its good points.
Result_Record Average_CV_Step(Const_Records samples, int32_t period)
{
    // Bias and monitor are averaged as read. Charge and sensors are differences between two
    // samples of the same point, so a constant offset drops out. The sums have 64 bits because
    // many 32-bit samples may be added.
    int64_t bias = 0;
    int64_t charge = 0;
    int64_t monitor = 0;
    int64_t sensor_1 = 0;
    int64_t sensor_2 = 0;
    for (size_t k = 0; k < samples.size(); k += CV_Samples_Per_Point) {
        const Const_Records point = samples.subspan(k, CV_Samples_Per_Point);
        bias += point[Bias_Sample].Drive_Voltage;
        charge += int64_t{point[Edge_Sample].Charge} - point[Leak_Sample].Charge;
        monitor += point[Bias_Sample].HV_Monitor;
        sensor_1 += int64_t{point[Edge_Sample].Sensor_1} - point[Bias_Sample].Sensor_1;
        sensor_2 += int64_t{point[Edge_Sample].Sensor_2} - point[Bias_Sample].Sensor_2;
    }

    // Without a good point the sums are zero, and the floor of 1 gives a zero result instead of a
    // division by zero.
    const int64_t points = std::max<int64_t>(std::ssize(samples) / int64_t{CV_Samples_Per_Point}, 1);
    return {.Time = period,
            .Drive_Voltage = Saturate(bias / points),
            .Charge = Saturate(charge / points),
            .HV_Monitor = Saturate(monitor / points),
            .Sensor_1 = Saturate(sensor_1 / points),
            .Sensor_2 = Saturate(sensor_2)}; // Hosts expect the sum here.
}

/// What the points of an acquisition say together. A failure or an overvoltage stands until a later point has one of
/// its own; without either, -1 when some point overflowed, and room below only when every point had it.
Error::Code Points_Result(Error::Code earlier, Error::Code point)
{
    const auto stands = [](Error::Code result) { return result < Error::Amplification_Too_High || Is_Hard(result); };
    if (stands(point))
        return point;
    // The lower code wins: -1 with None stays -1, and room with None becomes None.
    return stands(earlier) ? earlier : std::min(earlier, point);
}

/// Corrected drive codes.
struct Step_Levels {
    int32_t tickled;
    int32_t start;
    int32_t bias;
};

// One measurement of a C/V request. Build_Tables fixes the timing and divides the record area;
// Acquire compensates, visits the steps and stores raw averages; Unpack scales their charge into
// the results. Acquire may run again at another level, so it first clears what the points of the
// previous round said.
class CV_Task final : public Measured_Task {
public:
    explicit CV_Task(CV_Request& request)
        : Measured_Task(request.Common, {.task_code = Task::Pulse, .remembers_level = false}), request_(request)
    {
    }

private:
    Error::Code Validate() override
    {
        const Tester_Capability_Record& tester = Selected_Capabilities();
        // The shortest width depends on the selected clock, so Fast_Clock_Selected must be set
        // beforehand. The longest comes from whichever clock reaches further.
        const int32_t shortest = Clock_Of(tester, Fast_Clock_Selected).limits.Min_Tickle_Period;
        const int32_t longest_us = Clock_Of(tester, Fast_Clock_Reaches_Further()).limits.Max_Tickle_us;
        if (request_.Tickle_Period < shortest)
            return Refuse_With_Limit(common_, Error::Pulse_Width_Too_Short, shortest);
        if (Exceeds_Width_Limit(request_.Tickle_Period, longest_us))
            return Refuse_With_Limit(common_, Error::Pulse_Width_Too_Short, longest_us);

        if (const Error::Code refusal =
                Check_Wait(common_, request_.CV_Delay, tester.CV_Delay, Error::Delay_Too_Short, Error::Delay_Too_Long))
            return refusal;
        if (const Error::Code refusal = Check_Wait(common_, request_.CV_Soak_Period, tester.CV_Soak,
                                                   Error::Soak_Too_Short, Error::Soak_Too_Long))
            return refusal;
        // Only zero is refused. A negative tickle is allowed, and Steepest_Ramp takes its
        // magnitude.
        if (request_.Tickle_Voltage == 0) {
            return Refuse_With_Limit(common_, Error::Tickle_Voltage_Too_Low,
                                     Truncate(Scale_Drive_Value(common_, tester.Min_Tickle_Voltage)));
        }
        return Error::None;
    }

    Error::Code Build_Tables() override
    {
        const std::optional<Pulse_Timing> timing = Solve_Period_Divider(request_.Tickle_Period);
        if (!timing)
            return Error::Pulse_Width_Too_Short;
        timing_ = *timing;
        layout_ = CV_Table(timing_);

        // Without points a step is only moved to: a sweep of the bias alone.
        const int64_t samples = request_.CV_Points_Per_Step * int64_t{CV_Samples_Per_Point};
        // The samples of a single step come first, then one average per step: 10 points and 50
        // steps take 10 times CV_Samples_Per_Point records and 50 after them. Negative counts are
        // refused before they reach the casts to size_t.
        if (samples < 0 || request_.Bias_Step_Count < 0 || layout_.Words() > Max_Stream_Entries ||
            samples + request_.Bias_Step_Count > std::ssize(Record_Area()))
            return Error::Too_Many_Points;
        table_ = Table_Area().first(static_cast<size_t>(layout_.Words()));
        samples_ = Record_Area().first(static_cast<size_t>(samples));
        averages_ = Record_Area().subspan(samples_.size(), request_.Bias_Step_Count);

        Drive_Converter converter = Drive_Converter::For_Measurement(common_.Voltage_Scale);
        // The codes are thrown away; the loop lets the converter note a level that it refuses.
        // Steps takes its length from averages_, which must therefore be set by now.
        for (const CV_Bias_Step& step : Steps())
            Levels_Of(step, converter);
        return Accept_Tables(converter, Point_Task(), averages_);
    }

    [[nodiscard]] std::span<const CV_Bias_Step> Steps() const { return {request_.Bias_Steps, averages_.size()}; }

    Step_Levels Levels_Of(const CV_Bias_Step& step, Drive_Converter& converter) const
    {
        // With a negative drive full scale, a tickle of 50 and an offset of 10 give the tickled
        // level an offset of -40. In 64 bits, negating the lowest 32-bit value does not overflow.
        const int64_t tickle = int64_t{Drive_Polarity()} * request_.Tickle_Voltage;
        const int32_t tickled = converter.Code(step.Bias_Level, common_.Voltage_Offset + tickle);
        const int32_t start = converter.Code(step.Bias_Start_Level, common_.Voltage_Offset);
        const int32_t bias = converter.Code(step.Bias_Level, common_.Voltage_Offset);
        return {converter.Corrected(tickled), converter.Corrected(start), converter.Corrected(bias)};
    }

    // Built from table_ and timing_, so it is usable once Build_Tables has set them. Run_Step
    // refills the table in place for each step.
    [[nodiscard]] Task_Description Point_Task() const
    {
        return Build_CV_Task(common_, table_, timing_.divider, timing_.fast_clock);
    }

    [[nodiscard]] Run_Shape Shape() const override
    {
        return {.points = 1,
                .period = Saturate(2 * int64_t{request_.Tickle_Period}),
                .largest_sense_element = common_.Amplifier_Mode >= Internal_Amplifier_Mode};
    }

    Acquisition Acquire() override
    {
        // Steps that a stop leaves unmeasured then stay zero and do not show an earlier round.
        std::ranges::fill(averages_, Result_Record{});
        if (const Error::Code failure = Set_Up())
            return failure;
        // Two periods in microseconds, which the compensation takes as its target: a period of
        // 100000 ticks gives 2000 us.
        const int64_t length_us = 2 * int64_t{timing_.Period()} / Ticks_Per_us;
        if (length_us > Selected_Capabilities().Max_Measured_Pulse_us)
            return Error::Pulse_Period_Too_Long;
        if (const Error::Code failure = Run_Compensation_Loop(common_, length_us).result)
            return failure;

        points_result_.reset();
        points_reported_ = Error::None;
        for (size_t step = 0; step < averages_.size(); ++step) {
            if (const Error::Code failure = Run_Step(Steps()[step], averages_[step]))
                return {failure, failure};
        }
        Return_Drive_To_Rest();
        // With no points per step nothing has been noted, and the bias sweep alone counts as None.
        return {points_result_.value_or(Error::None), points_reported_};
    }

    /// Gives only what ends the acquisition. What the points say goes to points_result_.
    Error::Code Run_Step(const CV_Bias_Step& step, Result_Record& average)
    {
        // The set-up may have changed Drive_Offset since the levels were checked.
        Drive_Converter converter = Drive_Converter::For_Measurement(common_.Voltage_Scale);
        const Step_Levels levels = Levels_Of(step, converter);
        if (const Error::Code refusal = converter.Refusal())
            return refusal;
        if (const Error::Code failure = Move_To_Bias(levels, converter))
            return failure;

        layout_.Build_CV_Drive_Words(table_, converter.Field(levels.bias), converter.Field(levels.tickled));
        size_t good_samples = 0;
        for (int32_t point = 0; point < request_.CV_Points_Per_Step; ++point) {
            // A point that failed hard does not advance the position, so the next one overwrites
            // its samples. When the second of three points fails, the third takes its place and
            // the average covers two.
            const Error::Code result = Run_CV_Point(samples_.subspan(good_samples, CV_Samples_Per_Point));
            if (Is_Stop(result))
                return result;
            Note_Point(result);
            good_samples += Is_Hard(result) ? 0 : size_t{CV_Samples_Per_Point};
        }
        average = Average_CV_Step(samples_.first(good_samples), timing_.Period());
        return Error::None;
    }

    // The first ten words hold the start level, the last ten the bias. The word array is local,
    // which works because the call waits for the acquisition to end.
    Error::Code Move_To_Bias(const Step_Levels& levels, const Drive_Converter& converter)
    {
        std::array<uint32_t, Bias_Move_Words> words{};
        std::ranges::fill(words, Holding_Bits() | converter.Field(levels.bias));
        std::fill_n(words.begin(), Bias_Move_Words / 2, Holding_Bits() | converter.Field(levels.start));

        // The points do not depend on this choice: they take their clock from timing_.
        Fast_Clock_Selected = Selected_Capabilities().Timebase_Unit_A != 0;
        return Start_Acquisition_And_Wait(Build_CV_Two_Segment_Task(request_, words, levels.start, levels.bias));
    }

    Error::Code Run_CV_Point(Records samples)
    {
        const Pass_Plan plan{Point_Task(), table_, samples, common_.Task_Code, timing_.fast_clock};
        Error::Code status = Run_Pass(plan);
        // Only hard failures are repeated. A stop must get through at once, and an overflow is a
        // matter for the level search.
        for (int tries = 1; tries < Tries_Per_Point && Is_Hard(status) && !Is_Stop(status); ++tries)
            status = Run_Pass(plan);
        // Samples before Edge_Sample have no say in the choice of level.
        return Check_Over_Range(common_, Largest_Sense(samples.subspan(Edge_Sample)), status);
    }

    void Note_Point(Error::Code result)
    {
        // The first point is combined with itself. Starting from None would lose its room, as None
        // is the lower code.
        points_result_ = Points_Result(points_result_.value_or(result), result);
        // The outcome also shows that some point had room, which is final when the host stops ranging on any code.
        if (result != Error::None)
            points_reported_ = *points_result_ != Error::None ? *points_result_ : result;
    }

    [[nodiscard]] Ramp_Demand Steepest_Ramp() const override
    {
        return {request_.Tickle_Period, std::abs(int64_t{request_.Tickle_Voltage})};
    }

    void Unpack() override
    {
        // The averages themselves stay in raw counts; each is copied, and the charge is scaled in
        // the copy.
        std::ranges::transform(averages_, Results(averages_.size()).begin(), [this](Result_Record step) {
            step.Charge = Scaled_Charge(step.Charge);
            return step;
        });
    }

    CV_Request& request_;
    Pulse_Timing timing_{};
    CV_Table layout_;
    Table table_;
    Records samples_;  ///< Of the step that is being measured.
    Records averages_; ///< One per step.
    // Empty until the first point of an acquisition has been noted.
    std::optional<Error::Code> points_result_;
    /// What the points of this acquisition report as the outcome: the last that had something to say.
    Error::Code points_reported_ = Error::None;
};

} // namespace

void Execute_CV_Task(CV_Request& request)
{
    // Has to come before Execute, because Validate reads the flag to find the shortest width.
    Fast_Clock_Selected = request.Tickle_Period <= Selected_Capabilities().Longest_Fast_Pulse;
    CV_Task(request).Execute();
}

} // namespace qmb
