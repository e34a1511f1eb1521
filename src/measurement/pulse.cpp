// The pulse task: up to five pulses, each sampled at the end of its pulse level and at the end of its end level.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/conversions.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "measurement/compensation.h"
#include "measurement/measured_task.h"
#include "measurement/period_solver.h"
#include "measurement/tables.h"
#include "measurement/tasks.h"
#include "measurement/time_units.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr size_t Samples_Per_Pulse = 2;

int32_t Longest_Pulse_us()
{
    return Clock_Of(Selected_Capabilities(), Fast_Clock_Reaches_Further()).limits.Max_Pulse_us;
}

/// A pulse and its block of the table: the lead-in, a section for each of its two levels, one word more, and a rest.
struct Pulse {
    Pulse_Descriptor asked; ///< A copy, since the results are written over the request.
    Pulse_Timing timing;
    size_t first_word = 0;

    [[nodiscard]] size_t Level_Words() const
    {
        return size_t{1} * timing.count * Selected_Capabilities().Words_Per_Point;
    }
    [[nodiscard]] size_t Section_Words() const
    {
        return Level_Words() + Clock_Of(Selected_Capabilities(), timing.fast_clock).segment_option;
    }
    [[nodiscard]] size_t Words() const
    {
        return Table_Lead_In_Words + Samples_Per_Pulse * Section_Words() + 1 + Selected_Capabilities().Pulse_Rest_Words;
    }

    [[nodiscard]] Table Block(Table table) const { return table.subspan(first_word, Words()); }
    [[nodiscard]] Table Section(Table table, size_t section) const
    {
        return Block(table).subspan(Table_Lead_In_Words + section * Section_Words(), Section_Words());
    }
    [[nodiscard]] Table Rest(Table table) const { return Block(table).last(Selected_Capabilities().Pulse_Rest_Words); }
};

void Build_Pulse_Control_Words(const Pulse& pulse, bool integrate, Table control)
{
    const Word_Bits bits;
    const uint32_t integrator = integrate ? bits.open : bits.closed;
    std::ranges::fill(pulse.Block(control), bits.zero_volts | bits.skip | integrator);
    Build_Lead_In(pulse.Block(control), integrator);
    std::ranges::fill(pulse.Rest(control), bits.zero_volts | bits.skip | bits.closed);

    const size_t strobe = pulse.Level_Words() - 1 + Selected_Capabilities().Pulse_Strobe_Shift;
    for (size_t section = 0; section < Samples_Per_Pulse && strobe < pulse.Level_Words(); ++section)
        pulse.Section(control, section)[strobe] = bits.zero_volts | bits.sample | integrator;
}

/// Lays the levels on a copy of the control words.
void Build_Pulse_Drive_Words(const Pulse& pulse, Drive_Converter& converter, Table drive)
{
    const Word_Bits bits;
    const auto checked_code = [&](int32_t voltage) {
        const int32_t code = converter.Code(voltage);
        converter.Corrected(code);
        return code;
    };
    const auto word_at = [&](uint32_t word, int32_t code) {
        return bits.Driven(word, converter.Field(converter.Corrected(code)));
    };
    const auto ramp = [&](Table words, int32_t from, int32_t to) {
        const int32_t ramp_words = Selected_Capabilities().Min_Pulse_Count;
        for (int32_t k = 1; uint32_t & word : words) {
            const int32_t code = k < ramp_words ? Truncate(from + static_cast<double>(to - from) * k / ramp_words) : to;
            word = word_at(word, code) | bits.sync;
            ++k;
        }
    };

    const int32_t start = checked_code(pulse.asked.Pulse_Start_Level);
    const int32_t top = checked_code(pulse.asked.Pulse_Level);
    const int32_t end = checked_code(pulse.asked.Pulse_End_Level);
    for (uint32_t& word : pulse.Block(drive))
        word = word_at(word, end);
    for (uint32_t& word : pulse.Block(drive).first(Table_Lead_In_Words))
        word = word_at(word, start);
    ramp(pulse.Section(drive, 0), start, top);
    ramp(pulse.Section(drive, 1), top, end);
}

class Pulse_Task final : public Measured_Task {
public:
    Pulse_Task(Pulse_Request& request, bool play_only)
        : Measured_Task(request.Common,
                        {.task_code = Task::Pulse,
                         .limits_level = Host_Options.Keep_Unclamped_Level == 0 || !Family_Is(Family_48),
                         .clears_attempts_when_prepared = true,
                         .play_only = play_only}),
          request_(request), play_only_(play_only)
    {
    }

private:
    [[nodiscard]] std::span<const Pulse_Descriptor> Asked() const
    {
        return std::span(request_.Pulses).first(request_.Pulse_Count);
    }

    Error::Code Validate() override
    {
        if (request_.Pulse_Count < 1 || request_.Pulse_Count > QMB_MAX_PULSES)
            return Error::Too_Many_Points;

        const Tester_Capability_Record& tester = Selected_Capabilities();
        const int32_t shortest = Clock_Of(tester, Fast_Clock_Selected).limits.Min_Pulse_Width;
        for (const Pulse_Descriptor& pulse : Asked()) {
            if (pulse.Pulse_Width > 0 && pulse.Pulse_Width < shortest)
                return Refuse_With_Limit(common_, Error::Pulse_Width_Too_Short, shortest);
        }
        for (const Pulse_Descriptor& pulse : Asked()) {
            if (Exceeds_Width_Limit(pulse.Pulse_Width, Longest_Pulse_us()))
                return Refuse_With_Limit(common_, Error::Delay_Period_Too_Short, Longest_Pulse_us());
        }
        for (const Pulse_Descriptor& pulse : Asked()) {
            if (const Error::Code refusal = Check_Delay(pulse.Pulse_Delay, pulse.Pulse_Delay_Long_Unit,
                                                        tester.Pulse_Delay, tester.Pulse_Long_Delay))
                return refusal;
        }
        return Error::None;
    }

    Error::Code Build_Tables() override
    {
        size_t words = 0;
        for (const Pulse_Descriptor& asked : Asked()) {
            const std::optional<Pulse_Timing> timing = Solve_Period_Divider(asked.Pulse_Width);
            if (!timing)
                return Refuse_With_Limit(common_, Error::Pulse_Width_Too_Short, Longest_Pulse_us());
            words += pulses_.emplace_back(Pulse{asked, *timing, words}).Words();
            any_measured_ = any_measured_ || asked.Pulse_Measure != 0;
        }
        const std::optional<Sweep> sweep =
            Sweep::Lay_Out(static_cast<int64_t>(words), request_.Pulse_Count * int64_t{Samples_Per_Pulse});
        if (!sweep)
            return Error::Too_Many_Points;
        sweep_ = *sweep;
        std::ranges::fill(sweep_.reference, Result_Record{});

        common_.Voltage_Scale = Unity_Voltage_Scale(Selected_Capabilities().Drive);
        Drive_Converter converter = Drive_Converter::For_Measurement(common_.Voltage_Scale);
        for (const Pulse& pulse : pulses_) {
            Build_Pulse_Control_Words(pulse, any_measured_, sweep_.control);
            std::ranges::copy(pulse.Block(sweep_.control), pulse.Block(sweep_.drive).begin());
            Build_Pulse_Drive_Words(pulse, converter, sweep_.drive);
            // The sequencer holds the start level through the delay as it was asked for, unconverted.
            largest_drive_code_ = std::max(largest_drive_code_, std::abs(Lead_Level(pulse.asked.Pulse_Start_Level)));
        }
        // The last pulse returns to 0 V.
        std::ranges::copy(pulses_.back().Rest(sweep_.control), pulses_.back().Rest(sweep_.drive).begin());
        Delay_Low_Bits(sweep_.drive);
        return Accept_Tables(converter, Task_Of(Pass::Measurement), sweep_.measured);
    }

    [[nodiscard]] Task_Description Task_Of(Pass pass) const
    {
        std::vector<Pulse_Block> blocks;
        blocks.reserve(pulses_.size());
        for (const Pulse& pulse : pulses_) {
            blocks.push_back({.words = sweep_.Words(pass).subspan(pulse.first_word, pulse.Words()),
                              .fast_clock = pulse.timing.fast_clock,
                              .word_period = pulse.timing.divider,
                              .width = pulse.timing.Period()});
        }
        return Build_Pulse_Task(pass, request_, blocks);
    }

    Error::Code Run(Pass pass, Error::Code earlier = Error::None)
    {
        Pass_Plan plan = Plan_Pass(pass, sweep_, Task_Of(pass));
        plan.fast_clock = pulses_.front().timing.fast_clock;
        Fast_Clock_Selected = pulses_.back().timing.fast_clock;
        return Run_Pass(plan, earlier);
    }

    [[nodiscard]] const Pulse_Timing& Longest() const
    {
        return std::ranges::max_element(pulses_, {}, [](const Pulse& pulse) { return pulse.timing.Period(); })->timing;
    }

    [[nodiscard]] Run_Shape Shape() const override
    {
        return {.points = 2 * Longest().count, .period = Longest().divider, .unmeasured = !any_measured_};
    }

    Acquisition Acquire() override
    {
        const Tester_Capability_Record& tester = Selected_Capabilities();
        const int64_t length_us = Longest().Period() / Ticks_Per_us;
        if (length_us > tester.Max_Task_Length || (any_measured_ && length_us > tester.Max_Measured_Pulse_us))
            return Error::Pulse_Period_Too_Long;
        if (const Error::Code failure = Set_Up())
            return failure;

        Error::Code status = Error::None;
        if (any_measured_ && Host_Options.Raw_Values_Option == 0 && !play_only_) {
            if (const Error::Code failure = Run_Compensation_Loop(common_, length_us).result)
                return failure;
            status = Run(Pass::Reference);
        }
        status = Run(Pass::Measurement, status);
        return Check_Over_Range(common_, Largest_Measured_Sense(), status);
    }

    [[nodiscard]] int64_t Largest_Measured_Sense() const
    {
        int64_t largest = 0;
        for (size_t k = 0; k < pulses_.size(); ++k) {
            if (pulses_[k].asked.Pulse_Measure != 0)
                largest =
                    std::max(largest, Largest_Sense(sweep_.measured.subspan(k * Samples_Per_Pulse, Samples_Per_Pulse)));
        }
        return largest;
    }

    /// The edge, to a pulse level or to a start level, that has the least time per code.
    [[nodiscard]] Ramp_Demand Steepest_Ramp() const override
    {
        constexpr int64_t one_second = 1000 * Ticks_Per_ms;
        Ramp_Demand steepest{.time = one_second, .drive = 1};
        int64_t least_per_code = one_second;
        const auto consider = [&](int64_t time, int64_t level, int64_t unit) {
            if (level == 0 || std::abs(time / level) * unit >= least_per_code)
                return;
            least_per_code = std::abs(time / level) * unit;
            steepest = {.time = time * unit, .drive = std::abs(level)};
        };

        for (const auto& [asked, timing, first_word] : pulses_) {
            consider(timing.Period(), asked.Pulse_Level, 1);
            consider(asked.Pulse_Delay, asked.Pulse_Start_Level,
                     asked.Pulse_Delay_Long_Unit != 0 ? In_Tens_Of_us(1) : 1);
        }
        return steepest;
    }

    void Unpack() override
    {
        const Records results = Results(sweep_.measured.size());
        for (size_t k = 0; k < results.size(); ++k) {
            const Pulse& pulse = pulses_[k / Samples_Per_Pulse];
            const Result_Record& measured = sweep_.measured[k];
            const Result_Record& reference = sweep_.reference[k];
            results[k] = measured;
            results[k].Time =
                Result_Time(k % Samples_Per_Pulse, pulse.asked.Pulse_Delay + 2 * int64_t{pulse.timing.Period()});
            results[k].Drive_Voltage = Saturate(int64_t{measured.Drive_Voltage} - reference.Drive_Voltage);
            results[k].Charge = Charge(int64_t{measured.Charge} - reference.Charge);
        }
    }

    Pulse_Request& request_;
    const bool play_only_;
    std::vector<Pulse> pulses_;
    bool any_measured_ = false;
    Sweep sweep_; ///< Its reference records stay 0 when no reference pass is run.
};

} // namespace

void Execute_Pulse_Task(Pulse_Request& request)
{
    // The sync is used up by the run that plays it, not by a request that is refused.
    Pulse_Task(request, Pulse_Sync).Execute();
}

} // namespace qmb
