// The leakage task: the sample is soaked at one voltage, and its charge then sampled at even intervals.
#include <algorithm>
#include <cmath>

#include "accessories/amplifiers/field_board.h"
#include "accessories/i2c_instruments/lcr_meter/lcr_meter.h"
#include "common/conversions.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "measurement/compensation.h"
#include "measurement/measured_task.h"
#include "measurement/tables.h"
#include "measurement/tasks.h"
#include "measurement/time_units.h"
#include "platform/host.h"
#include "tester/dispatch.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// Whether a soak or a measurement time is below a model's shortest. A positive one is below a positive shortest only;
/// a negative one is below any positive shortest, and below a negative shortest that lies under it.
bool Below_Shortest(int64_t value, int64_t shortest)
{
    return value > 0 ? shortest > 0 && value < shortest : shortest > 0 || (shortest < 0 && value > shortest);
}

Error::Code Check_Soak(const Leakage_Request& request)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const int32_t soak = request.Soak_Period;
    if (request.Soak_Long_Unit != 0) {
        if (In_Tens_Of_us(soak) < tester.Leakage_Long_Soak.Min)
            return Error::Delay_Period_Too_Short;
        return soak > tester.Leakage_Long_Soak.Max_ms ? Error::Clock_Too_Long : Error::None;
    }

    if (soak == 0)
        return Error::None;
    if (Below_Shortest(soak, tester.Leakage_Soak.Min))
        return Error::Soak_Too_Short;
    return Beyond_Longest(soak, tester.Leakage_Soak.Max_ms) ? Error::Soak_Too_Long : Error::None;
}

/// Whether the drive would still be on its way to the voltage when the soak is over.
bool Ramp_Outlasts_Soak(const Leakage_Request& request)
{
    const Tester_Converter& dac = Selected_Capabilities().Drive;
    const int64_t millivolts = int64_t{dac.Full_Scale_mV} * request.Leakage_Voltage / (1 << (dac.DAC_Bits - 1));
    const double ramp_seconds =
        Range_Value_By_Index(request.Common.Amplification_Level) * (static_cast<double>(millivolts) / 1000.0) / 1e9;
    return ramp_seconds > static_cast<double>(Delay_Ticks(request.Soak_Period, request.Soak_Long_Unit)) / 1e8;
}

/// A board that is not there has no field to switch, so only a DAC that the host has set must answer.
Error::Code Set_Field(double volts)
{
    const bool set = Set_I2C_DAC_Voltage(volts, Last_I2C_DAC_Channel);
    return set || Last_I2C_DAC_Volts == 0.0 ? Error::None : Error::I2C_Write;
}

/// Runs a pass with the magnetic field and the LCR meter's bias off, and puts both back whatever becomes of it.
template <typename Run>
Error::Code Without_Field_And_Bias(Run run)
{
    const std::optional<double> bias = LCR_Vout2_Volts();
    Error::Code result = Error::None;
    const auto keep_failure = [&result](Error::Code outcome) {
        if (outcome != Error::None && !Is_Hard(result))
            result = outcome;
    };

    keep_failure(Set_Field(0.0));
    if (bias)
        keep_failure(Set_LCR_Vout2_Volts(0.0));
    platform::Sleep(10ms);
    if (result == Error::None)
        result = run();
    if (bias)
        keep_failure(Set_LCR_Vout2_Volts(*bias));
    keep_failure(Set_Field(Last_I2C_DAC_Volts));
    return result;
}

class Leakage_Task final : public Measured_Task {
public:
    explicit Leakage_Task(Leakage_Request& request)
        : Measured_Task(request.Common, {.task_code = Task::Leakage, .lcr_mode = request.Common.Use_LCR_Meter != 0}),
          request_(request)
    {
    }

private:
    Error::Code Validate() override
    {
        if (const Error::Code refusal = Check_Soak(request_))
            return refusal;
        if (Ramp_Outlasts_Soak(request_))
            return Error::Soak_Shorter_Than_Ramp;

        const Tester_Clock_Limits clock = Clock_Of(Selected_Capabilities(), Fast_Clock_Selected).limits;
        const int64_t points = request_.Leakage_Point_Count;
        if (points < 1)
            return Error::Too_Many_Points;
        if (request_.Measurement_Time == 0)
            return Error::Clock_Zero;
        const int64_t time = points * request_.Measurement_Time;
        if (Below_Shortest(time, clock.Min_Leakage_Time))
            return Refuse_With_Limit(common_, Error::Leakage_Time_Too_Short, clock.Min_Leakage_Time);
        if (request_.Measurement_Time / Ticks_Per_us * points > clock.Max_Leakage_us)
            return Error::Leakage_Period_Too_Long;
        // Its length, taken as unsigned, is more than any tester can run.
        return time < 0 ? Error::Leakage_Period_Too_Long : Error::None;
    }

    Error::Code Build_Tables() override
    {
        const int64_t points = request_.Leakage_Point_Count;
        const std::optional<Sweep> sweep = Sweep::Lay_Out(points * words_per_point_ + Steady_Extra_Words, points);
        if (!sweep)
            return Error::Too_Many_Points;
        sweep_ = *sweep;
        std::ranges::fill(sweep_.reference, Result_Record{});

        const Word_Bits bits;
        Build_Steady_Words(sweep_.control, Selected_Capabilities().Trigger_Interval,
                           Leakage_LCR_Mode ? bits.closed : bits.open);

        Drive_Converter converter = Drive_Converter::For_Measurement(common_.Voltage_Scale);
        const uint32_t level = converter.Convert(request_.Leakage_Voltage);
        std::ranges::transform(sweep_.control, sweep_.drive.begin(),
                               [&](uint32_t word) { return bits.Driven(word, level); });
        // The soak has held the integrator closed, so this pass opens it with its very first word.
        sweep_.drive[0] = sweep_.drive[1];
        for (uint32_t& word : sweep_.drive.subspan(Table_Lead_In_Words, sweep_.drive.size() - Steady_Extra_Words))
            word |= bits.sync;
        Delay_Low_Bits(sweep_.drive);
        return Accept_Tables(converter, Plan_Of(Pass::Measurement).task, sweep_.measured);
    }

    [[nodiscard]] int32_t Word_Period() const { return request_.Measurement_Time / words_per_point_; }
    [[nodiscard]] int64_t Time_Step() const { return int64_t{Word_Period()} * words_per_point_; }

    [[nodiscard]] Pass_Plan Plan_Of(Pass pass) const
    {
        return Plan_Pass(pass, sweep_, Build_Leakage_Task(pass, request_, sweep_.Words(pass), Word_Period()));
    }

    [[nodiscard]] Run_Shape Shape() const override
    {
        return {.points = request_.Leakage_Point_Count,
                .period = request_.Measurement_Time,
                .leakage_on_integrator = request_.Keep_Integrator != 0};
    }

    Acquisition Acquire() override
    {
        const Error::Code result = Run_Passes();
        // The drive table ends on the voltage. Should this be lost, the rest at the end of the task reports it.
        Return_Drive_To_Rest();
        return result;
    }

    Error::Code Run_Passes()
    {
        const int64_t length_us = request_.Leakage_Point_Count * Time_Step() / Ticks_Per_us;
        if (length_us > Selected_Capabilities().Max_Task_Length)
            return Error::Leakage_Period_Too_Long;
        if (const Error::Code failure = Leakage_LCR_Mode ? Set_Up_Range_Config() : Set_Up())
            return failure;
        time_step_ = Time_Step();

        Error::Code reference = Error::None;
        if (Leakage_LCR_Mode) {
            if (common_.Skip_Reference_Subtraction == 0)
                reference = Without_Field_And_Bias([this] { return Run_Reference(); });
        } else if (Host_Options.Raw_Values_Option == 0) {
            if (Host_Options.Skip_Compensation == 0) {
                if (const Error::Code failure = Run_Compensation_Loop(common_, length_us).result)
                    return failure;
            }
            reference = Run_Reference();
        }
        return Run_Measurement_Pass(Plan_Of(Pass::Measurement), reference);
    }

    Error::Code Run_Reference()
    {
        common_.Compensation_Attempt_Count = 0;
        return Run_Reference_Pass(Plan_Of(Pass::Reference));
    }

    [[nodiscard]] Ramp_Demand Steepest_Ramp() const override
    {
        return {Delay_Ticks(request_.Soak_Period, request_.Soak_Long_Unit), largest_drive_code_};
    }

    [[nodiscard]] int64_t Sense_Of(const Result_Record& measured, const Result_Record& reference) const
    {
        if (Host_Options.Leakage_Measurement_Only != 0)
            return measured.Charge;
        if (Host_Options.Leakage_Reference_Only != 0)
            return reference.Charge;
        return int64_t{measured.Charge} - (common_.Skip_Reference_Subtraction != 0 ? 0 : reference.Charge);
    }

    void Unpack() override
    {
        const Records results = Results(sweep_.measured.size());
        for (size_t k = 0; k < results.size(); ++k) {
            const Result_Record& measured = sweep_.measured[k];
            const Result_Record& reference = sweep_.reference[k];
            results[k] = {.Time = Result_Time(k, time_step_),
                          .Drive_Voltage = Saturate(int64_t{measured.Drive_Voltage} - reference.Drive_Voltage),
                          .Charge = Charge(Sense_Of(measured, reference)),
                          .HV_Monitor = Saturate(int64_t{measured.HV_Monitor} - reference.HV_Monitor),
                          .Sensor_1 = measured.Sensor_1,
                          .Sensor_2 = measured.Sensor_2};
        }
    }

    Leakage_Request& request_;
    const int32_t words_per_point_ = Selected_Capabilities().Words_Per_Point;
    Sweep sweep_;           ///< Its reference records stay 0 when no reference pass is run.
    int64_t time_step_ = 0; ///< Until an acquisition has set its timing up.
};

} // namespace

void Execute_Leakage_Task(Leakage_Request& request)
{
    Leakage_Task(request).Execute();
}

} // namespace qmb
