// A hysteresis at a period shorter than the tester can sample: the whole waveform is played once per pass, and each of
// the n passes samples every n-th point.
#include <algorithm>

#include "common/host_options.h"
#include "common/run_state.h"
#include "measurement/compensation.h"
#include "measurement/hysteresis_common.h"
#include "measurement/measured_task.h"
#include "measurement/tables.h"
#include "measurement/tasks.h"
#include "measurement/time_units.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

class Multipass_Task final : public Measured_Task {
public:
    explicit Multipass_Task(Hysteresis_Request& request)
        : Measured_Task(request.Common, {.task_code = Task::Hysteresis}), request_(request)
    {
    }

private:
    /// The passes follow from the period alone.
    Error::Code Check_Shape() override
    {
        const int32_t period = request_.Period_Per_Point;
        const int32_t sample_period = Clock_Of(Selected_Capabilities(), Fast_Clock_Selected).limits.Min_Period;
        if (period <= 0)
            return Error::Clock_Zero;
        if (period > sample_period)
            return Error::Clock_Loading;
        pass_count_ = (sample_period - 1) / period + 1;
        return Error::None;
    }

    Error::Code Validate() override
    {
        if (const Error::Code refusal = Check_Hysteresis_Delay(request_))
            return refusal;
        return Check_Hysteresis_Points(request_);
    }

    Error::Code Build_Tables() override
    {
        Choose_Waveform_Mode(Sweep_Length(request_));
        const int64_t words = int64_t{request_.Point_Count} + Table_Extra_Words;
        const std::optional<Sweep> all =
            Sweep::Lay_Out(words * static_cast<int64_t>(pass_count_), request_.Point_Count);
        if (!all)
            return Error::Too_Many_Points;
        all_ = *all;

        Drive_Converter converter = Drive_Converter::For_Measurement(common_.Voltage_Scale);
        for (size_t pass = 0; pass < pass_count_; ++pass) {
            const Sweep sweep = Sweep_Of(pass);
            if (Build_Control_Words(pass, sweep.control) != sweep.measured.size())
                return Error::Clock_Loading;
            Build_Hysteresis_Drive_Words(request_, {}, converter, sweep.control, sweep.drive);
        }
        return Accept_Tables(converter, Plan_Of(Pass::Measurement, Sweep_Of(0)).task, all_.measured);
    }

    /// A pass's own block of the tables, and of the records, which lie pass after pass.
    [[nodiscard]] Sweep Sweep_Of(size_t pass) const
    {
        const size_t words = all_.control.size() / pass_count_;
        const size_t share = all_.measured.size() / pass_count_;
        const size_t longer_passes = all_.measured.size() % pass_count_;
        const size_t first = pass * share + std::min(pass, longer_passes);
        const size_t count = share + (pass < longer_passes ? 1 : 0);
        return {.control = all_.control.subspan(pass * words, words),
                .drive = all_.drive.subspan(pass * words, words),
                .reference = all_.reference.subspan(first, count),
                .measured = all_.measured.subspan(first, count)};
    }

    /// Samples a fixed number of words after each of the pass's points, unless its next point comes first. Returns the
    /// number of samples.
    [[nodiscard]] size_t Build_Control_Words(size_t pass, Table control) const
    {
        const Word_Bits bits;
        const Tester_Capability_Record& tester = Selected_Capabilities();
        const int32_t sample_delay = tester.Multipass_Sample_Delay + tester.Fast_Clock_Lag.All_Channels;
        const Table words = control.subspan(Table_Lead_In_Words);
        const size_t open_words = all_.measured.size() + sample_delay;

        Build_Lead_In(control, bits.open);
        size_t samples = 0;
        int32_t countdown = -1;
        for (size_t k = 0; k < words.size(); ++k, --countdown) {
            if (k % pass_count_ == pass)
                countdown = sample_delay;
            const bool open = k < open_words;
            const bool sampled = open && countdown == 0;
            words[k] = bits.zero_volts | (open ? bits.open : bits.closed) | (sampled ? bits.sample : bits.skip);
            samples += sampled ? 1 : 0;
        }
        return samples;
    }

    [[nodiscard]] Pass_Plan Plan_Of(Pass pass, const Sweep& sweep) const
    {
        Pass_Plan plan =
            Plan_Pass(pass, sweep, Build_Hysteresis_Task(pass, request_, sweep.Words(pass), request_.Period_Per_Point));
        plan.read_back_code = pass == Pass::Reference ? Task::Multipass_Reference : Task::Multipass_Measurement;
        return plan;
    }

    [[nodiscard]] Run_Shape Shape() const override { return Sweep_Shape(request_); }

    Acquisition Acquire() override
    {
        const int64_t length_us = Sweep_Length(request_) / Ticks_Per_us;
        if (length_us > Selected_Capabilities().Max_Task_Length)
            return Error::Hysteresis_Period_Too_Long;
        if (const Error::Code failure = Set_Up())
            return failure;
        time_step_ = request_.Period_Per_Point;
        if (!raw_) {
            if (const Error::Code failure = Run_Compensation_Loop(common_, length_us).result)
                return failure;
        }

        Error::Code result = Error::Amplification_Too_Low;
        for (size_t pass = 0; pass < pass_count_ && !Is_Hard(result); ++pass) {
            const Sweep sweep = Sweep_Of(pass);
            const Error::Code reference = raw_ ? Error::None : Run_Reference_Pass(Plan_Of(Pass::Reference, sweep));
            result = Combined_Result(result, Run_Measurement_Pass(Plan_Of(Pass::Measurement, sweep), reference));
        }
        return result;
    }

    [[nodiscard]] Ramp_Demand Steepest_Ramp() const override { return {Sweep_Length(request_), largest_drive_code_}; }

    void Unpack() override
    {
        const Records results = Results(all_.measured.size());

        for (size_t pass = 0; pass < pass_count_; ++pass) {
            const Sweep sweep = Sweep_Of(pass);
            for (size_t k = 0; k < sweep.measured.size(); ++k) {
                const size_t point = pass + k * pass_count_;
                results[point] = sweep.measured[k];
                results[point].Time = Result_Time(point, time_step_);
                results[point].Charge =
                    Charge(int64_t{sweep.measured[k].Charge} - (raw_ ? 0 : sweep.reference[k].Charge));
            }
        }
    }

    Hysteresis_Request& request_;
    const bool raw_ = Host_Options.Raw_Values_Option != 0;
    size_t pass_count_ = 1;
    int32_t time_step_ = 0; ///< Until an acquisition has set its timing up.
    Sweep all_;             ///< Of all passes together.
};

} // namespace

void Execute_Multipass_Hysteresis_Task(Hysteresis_Request& request)
{
    Multipass_Task(request).Execute();
}

} // namespace qmb
