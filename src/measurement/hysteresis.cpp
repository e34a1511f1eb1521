// The hysteresis task: the host's voltage profile, and the charge that flowed at each of its points.
#include <algorithm>
#include <optional>
#include <utility>

#include "common/conversions.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "measurement/compensation.h"
#include "measurement/hysteresis_common.h"
#include "measurement/measured_task.h"
#include "measurement/tables.h"
#include "measurement/task_setup.h"
#include "measurement/tasks.h"
#include "measurement/time_units.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"
#include "vibrometer/ranging.h"
#include "vibrometer/settings.h"

namespace qmb {
namespace {

constexpr int32_t Integrator_Never_Opens = -1;

/// Families 102 and 103 cannot run any hysteresis before the version that brought the impedance measurement.
bool Supports(int32_t task_code)
{
    constexpr uint32_t impedance_version = 7;
    const bool recent = Tester_Version_Byte >= impedance_version;
    if (Family_Is(Family_102, Family_103))
        return recent;
    return task_code != Task::Impedance || (recent && Family_Is(Family_48, Family_101));
}

class Hysteresis_Task final : public Measured_Task {
public:
    explicit Hysteresis_Task(Hysteresis_Request& request)
        : Measured_Task(request.Common, {.task_code = request.Common.Task_Code == Task::Impedance ? Task::Impedance
                                                                                                  : Task::Hysteresis}),
          request_(request)
    {
    }

private:
    Error::Code Prepare_Instrument() override
    {
        if (std::exchange(Use_Vibrometer, 0) == 0 || Vibrometer_Pointer == nullptr)
            return Error::None;
        vibrometer_.emplace(*Vibrometer_Pointer);
        return vibrometer_->Prepare_Vibrometer_For_Hysteresis() ? Error::None : Error::Accessory_Access_Failed;
    }

    Error::Code Validate() override
    {
        if (!Supports(common_.Task_Code))
            return Error::Impedance_Unsupported;
        if (request_.Delay_Enabled != 0) {
            if (const Error::Code refusal = Check_Hysteresis_Delay(request_))
                return refusal;
        }
        return Check_Hysteresis_Points(request_);
    }

    Error::Code Build_Tables() override
    {
        Start_Search_At(common_.Amplification_Level);
        Choose_Waveform_Mode(Sweep_Length(request_));

        const int64_t point_words = int64_t{request_.Point_Count} * words_per_point_;
        const std::optional<Sweep> sweep = Sweep::Lay_Out(point_words + Table_Extra_Words, request_.Point_Count);
        if (!sweep)
            return Error::Too_Many_Points;
        sweep_ = *sweep;
        if (common_.Integrator_Open_Point < Integrator_Never_Opens || common_.Integrator_Open_Point >= point_words)
            return Error::Integrator_Open_Point_Outside;
        if (const Error::Code refusal = Place_Sync_Window(static_cast<int32_t>(point_words)))
            return refusal;

        Build_Control_Words();
        Drive_Converter converter = Drive_Converter::For_Measurement(common_.Voltage_Scale);
        Build_Hysteresis_Drive_Words(request_,
                                     {.words_per_point = words_per_point_,
                                      .excited = Host_Options.No_Excitation == 0,
                                      .sync_start = static_cast<size_t>(common_.Sync_Start_Point),
                                      .sync_stop = static_cast<size_t>(common_.Sync_Stop_Point)},
                                     converter, sweep_.control, sweep_.drive);
        return Accept_Tables(converter, Plan_Of(Pass::Measurement).task, sweep_.measured);
    }

    /// Turns the window from points into table words, in the request itself.
    Error::Code Place_Sync_Window(int32_t point_words)
    {
        int32_t& start = common_.Sync_Start_Point;
        int32_t& stop = common_.Sync_Stop_Point;
        if (start == 0 && stop == 0)
            stop = point_words;
        const auto place = [point_words](int32_t& point) {
            const bool inside = point >= 0 && point <= point_words;
            point = Saturate(int64_t{point} + Table_Lead_In_Words);
            return inside;
        };
        const bool start_inside = place(start);
        const bool stop_inside = place(stop);

        if (!start_inside)
            return Error::Sync_Start_Outside;
        if (!stop_inside)
            return Error::Sync_Stop_Outside;
        return start > stop ? Error::Sync_Start_After_Stop : Error::None;
    }

    void Build_Control_Words()
    {
        const Word_Bits bits;
        const int32_t interval = Selected_Capabilities().Trigger_Interval;
        const auto integrator_at = [&](int32_t word) {
            const int32_t open_point = common_.Integrator_Open_Point;
            const bool open =
                Host_Options.No_Excitation == 0 && open_point != Integrator_Never_Opens && word >= open_point;
            return open ? bits.open : bits.closed;
        };
        const Table points = sweep_.control.subspan(Table_Lead_In_Words, sweep_.control.size() - Table_Extra_Words);
        const Table tail = sweep_.control.last(Table_Tail_Words);
        const auto point_words = static_cast<int32_t>(points.size());

        Build_Lead_In(sweep_.control, integrator_at(0));
        bool sample_due = false;
        for (int32_t word = 0; word < point_words; ++word) {
            sample_due = sample_due || word % words_per_point_ == 0;
            const bool sampled = sample_due && (word + 1) % interval == 0;
            sample_due = sample_due && !sampled;
            points[word] = bits.zero_volts | integrator_at(word) | (sampled ? bits.sample : bits.skip);
        }
        std::ranges::fill(points.last(std::max(words_per_point_ - interval, 0)),
                          bits.zero_volts | bits.sample | bits.closed);
        std::ranges::fill(tail, bits.zero_volts | bits.closed);
        tail.front() = bits.zero_volts | bits.sample | integrator_at(point_words);
    }

    [[nodiscard]] int32_t Word_Period() const { return request_.Period_Per_Point / words_per_point_; }
    [[nodiscard]] int64_t Time_Step() const { return int64_t{Word_Period()} * words_per_point_; }

    [[nodiscard]] Pass_Plan Plan_Of(Pass pass) const
    {
        return Plan_Pass(pass, sweep_, Build_Hysteresis_Task(pass, request_, sweep_.Words(pass), Word_Period()));
    }

    [[nodiscard]] Run_Shape Shape() const override { return Sweep_Shape(request_); }

    Acquisition Acquire() override
    {
        if (vibrometer_ && !vibrometer_->Select_First_Output())
            return Error::Accessory_Access_Failed;

        // A negative period is one of more than 2^31 ticks, even when the sweep's length rounds to 0 us.
        const int64_t length_us = request_.Point_Count * Time_Step() / Ticks_Per_us;
        if (Time_Step() < 0 || length_us > Selected_Capabilities().Max_Task_Length)
            return Error::Hysteresis_Period_Too_Long;
        if (const Error::Code failure = Set_Up())
            return failure;
        time_step_ = Time_Step();

        const bool compensate = common_.Compensation != 0;
        if (Host_Options.Raw_Values_Option != 0 || (!compensate && common_.Measurement_Pass_Only != 0))
            return Run_Measurement_Pass(Plan_Of(Pass::Measurement));
        if (compensate && Host_Options.Skip_Compensation == 0) {
            if (const Error::Code failure = Run_Compensation_Loop(common_, length_us).result)
                return failure;
        }

        common_.Compensation_Attempt_Count = 0;
        const Error::Code reference = Run_Reference_Pass(Plan_Of(Pass::Reference));
        return Run_Measurement_Pass(Plan_Of(Pass::Measurement), reference);
    }

    Instrument_Verdict Judge_Instrument(bool has_charges) override
    {
        if (!vibrometer_)
            return Instrument_Verdict::Settled;
        switch (vibrometer_->Judge_Cycle(sweep_.measured, has_charges)) {
        case Vibrometer_Ranging::Verdict::Measure_Again:
            return Instrument_Verdict::Measure_Again;
        case Vibrometer_Ranging::Verdict::Failed:
            return Instrument_Verdict::Failed;
        case Vibrometer_Ranging::Verdict::Settled:
            break;
        }
        return Instrument_Verdict::Settled;
    }

    [[nodiscard]] Ramp_Demand Steepest_Ramp() const override { return {Sweep_Length(request_), largest_drive_code_}; }

    /// Which of the point's values the host is shown as sensor 1, chosen once for all points.
    enum class Sensor_1_Shows { Reference, Sensor_2, HV_Monitor, Sensor_1 };

    [[nodiscard]] static Sensor_1_Shows Shown_As_Sensor_1()
    {
        if (Host_Options.Sensor_1_Shows_Reference != 0)
            return Sensor_1_Shows::Reference;
        if (Host_Options.Sensor_1_Shows_Sensor_2 != 0)
            return Sensor_1_Shows::Sensor_2;
        return Host_Options.Sensor_1_Shows_HV_Monitor != 0 ? Sensor_1_Shows::HV_Monitor : Sensor_1_Shows::Sensor_1;
    }

    void Unpack() override
    {
        const bool subtract = Host_Options.Raw_Values_Option == 0 && Host_Options.Sensor_1_Shows_Reference == 0;
        const bool has_charges = Has_Charges();
        const Charge_Scaler scaled = Run_Charge_Scaler();
        const Sensor_1_Shows shown = Shown_As_Sensor_1();
        const int64_t reference_factor = int64_t{Charge_Polarity} * Selected_Capabilities().Charge_Factor;
        const Records results = Results(sweep_.measured.size());

        for (size_t k = 0; k < results.size(); ++k) {
            const Result_Record& measured = sweep_.measured[k];
            const Result_Record& reference = sweep_.reference[k];
            Result_Record& result = results[k];
            result = measured;
            result.Time = Result_Time(k, time_step_);
            const int64_t sense = int64_t{measured.Charge} - (subtract ? reference.Charge : 0);
            result.Charge = has_charges ? scaled(sense) : 0;
            switch (shown) {
            case Sensor_1_Shows::Reference:
                result.Sensor_1 = Saturate(reference.Charge * reference_factor);
                break;
            case Sensor_1_Shows::Sensor_2:
                result.Sensor_1 = measured.Sensor_2;
                break;
            case Sensor_1_Shows::HV_Monitor:
                result.Sensor_1 = measured.HV_Monitor;
                break;
            case Sensor_1_Shows::Sensor_1:
                break;
            }
        }
    }

    Hysteresis_Request& request_;
    const int32_t words_per_point_ = Selected_Capabilities().Words_Per_Point;
    Sweep sweep_;
    int64_t time_step_ = 0; ///< Until an acquisition has set its timing up.
    std::optional<Vibrometer_Ranging> vibrometer_;
};

} // namespace

void Execute_Hysteresis_Task(Hysteresis_Request& request)
{
    Hysteresis_Task(request).Execute();
}

} // namespace qmb
