// The road that every measured task takes: validate, build the tables, prepare the amplifier, cycle until the level is
// right, unpack, make safe.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/conversions.h"
#include "common/error.h"
#include "measurement/auto_amplification.h"
#include "measurement/drive_code.h"
#include "measurement/tables.h"
#include "measurement/task_builders.h"
#include "measurement/task_run.h"
#include "tester/task_header.h"

namespace qmb {

/// Where a task leaves the common road.
struct Task_Traits {
    int32_t task_code;
    bool limits_level = true;    ///< A level above the model's highest is lowered.
    bool remembers_level = true; ///< The level reached becomes Last_Amplification_Level.
    bool lcr_mode = false;
    /// Attempt_Count is cleared once the amplifier is prepared, so that a refusal leaves the host's count.
    bool clears_attempts_when_prepared = false;
    /// One acquisition and no results, nor a verdict on the level. The internal amplifier and the chamber are left as
    /// for a running task.
    bool play_only = false;
};

/// What one acquisition was.
struct Acquisition {
    /// Most acquisitions are no more than their result.
    Acquisition(Error::Code result_of_run, Error::Code reported_outcome = Error::None)
        : result(result_of_run), reported(reported_outcome)
    {
    }

    /// What it hands to the level search: a failure, or what the signal says of the level.
    Error::Code result;
    /// What it has to say of the outcome itself, before the level is judged: a C/V's points that overflowed or have
    /// room, or the failure that ended it.
    Error::Code reported;
};

/// What the instrument that is ranged along with the tester makes of a cycle.
enum class Instrument_Verdict {
    Settled,
    Measure_Again, ///< It has taken another range, or given its output to another quantity.
    Failed,        ///< Error::Accessory_Access_Failed.
};

/// One run of the sequencer whose points are read back.
struct Pass_Plan {
    Task_Description task;
    Const_Table table;
    Records points;
    int32_t read_back_code;
    bool fast_clock;
};

/// An object serves one request, once.
class Measured_Task {
public:
    Measured_Task(const Measured_Task&) = delete;
    Measured_Task& operator=(const Measured_Task&) = delete;

    /// Leaves the outcome in Error_Code. The steps that decide return their verdicts, and only this, Drive_Sample,
    /// Cycle and Make_Safe write the field. The amplifiers are safe afterwards, even when memory runs out on the way.
    void Execute();

protected:
    Measured_Task(Tester_Request_Block& common, const Task_Traits& traits) : common_(common), traits_(traits) {}
    ~Measured_Task() = default;

    /// What rules the request out before the amplifier is asked whether it is ready.
    virtual Error::Code Check_Shape() { return Error::None; }
    /// The task's own checks. The amplifier's readiness comes before them, the references and the level after them.
    virtual Error::Code Validate() = 0;
    /// The last step that may refuse the request. It ends with Accept_Tables.
    virtual Error::Code Build_Tables() = 0;
    /// What the family's set-up is told of the run.
    [[nodiscard]] virtual Run_Shape Shape() const = 0;
    /// Sets the signal path up and runs the passes at the request's level.
    virtual Acquisition Acquire() = 0;
    [[nodiscard]] virtual Ramp_Demand Steepest_Ramp() const = 0;
    /// Writes the results over the request's parameters, which are gone from then on.
    virtual void Unpack() = 0;

    /// For an instrument that is ranged along with the tester. Comes before everything else.
    virtual Error::Code Prepare_Instrument() { return Error::None; }
    /// The instrument's ranging decision, asked once for every cycle at the settled level, with whether the cycle gave
    /// charges: only then are its records this cycle's.
    virtual Instrument_Verdict Judge_Instrument(bool /*has_charges*/) { return Instrument_Verdict::Settled; }

    /// Judges the levels that were converted and the largest task that will run. Clears the records from which the
    /// results will come, so that a run which fails cannot return those of an earlier request.
    Error::Code Accept_Tables(const Drive_Converter& converter, const Task_Description& task, Records measured);

    /// The family's set-up for the run, and the charge scale that goes with it. Gives what went wrong with the set-up.
    Error::Code Set_Up();
    /// The same with the low-resistance ranges.
    Error::Code Set_Up_Range_Config();

    [[nodiscard]] Pass_Plan Plan_Pass(Pass pass, const Sweep& sweep, Task_Description task) const;
    /// Runs a pass and reads it back, unless an earlier pass has overflowed already. Gives that or its own status.
    Error::Code Run_Pass(const Pass_Plan& plan, Error::Code earlier = Error::None);
    /// The same, and lets the input recover from it.
    Error::Code Run_Reference_Pass(const Pass_Plan& plan);
    /// The same, and judges the level by it. Drives nothing when the reference pass has failed.
    [[nodiscard]] Error::Code Run_Measurement_Pass(const Pass_Plan& plan, Error::Code reference = Error::None);

    /// Whether the outcome is one with which the last acquisition's charges mean something: it ran a measurement pass,
    /// and read back every one that it ran.
    [[nodiscard]] bool Has_Charges() const;
    /// Sense counts as charge counts, with the scale of the run and the words of the tester taken once for all points.
    struct Charge_Scaler {
        int64_t numerator;
        int64_t denominator;
        [[nodiscard]] int32_t operator()(int64_t sense) const { return Saturate(sense * numerator / denominator); }
    };
    [[nodiscard]] Charge_Scaler Run_Charge_Scaler() const;
    /// Sense counts as charge counts.
    [[nodiscard]] int32_t Scaled_Charge(int64_t sense) const { return Run_Charge_Scaler()(sense); }
    /// The same, or 0 without Has_Charges.
    [[nodiscard]] int32_t Charge(int64_t sense) const { return Has_Charges() ? Scaled_Charge(sense) : 0; }
    [[nodiscard]] Records Results(size_t count) const { return {QMB_RESULTS(&common_), count}; }

    Tester_Request_Block& common_;
    int32_t largest_drive_code_ = 0;

private:
    Error::Code Plan();
    void Limit_Level();
    void Drive_Sample();
    void Cycle();
    Acquisition Acquire_Afresh();
    void Make_Safe();
    Error::Code Choose_Charge_Scale(const Header_Setup& setup);

    Task_Traits traits_;
    Error::Code result_ = Error::None; ///< Of the last acquisition.
    /// What the last acquisition's measurement passes have left in their records.
    enum class Measured_Records {
        /// It ended before a measurement pass, as a compensation may with the tester's overvoltage: they are an earlier
        /// acquisition's, or empty.
        None_Read,
        Read, ///< Every measurement pass that it ran read them back.
        /// One left them unread, after an earlier pass had overflowed: they hold another pass's points, or none.
        Left_Unread,
    };
    Measured_Records measured_records_ = Measured_Records::None_Read;
    Tester_Charge_Scale charge_scale_{.Denominator = 1, .Numerator = 1};
};

/// A result's Time. It wraps, so that a host can still unroll a run of more than 2^31 ticks.
constexpr int32_t Result_Time(size_t point, int64_t step)
{
    return static_cast<int32_t>(static_cast<int64_t>(point) * step);
}

/// Error::Delay_Too_Short or Error::Delay_Too_Long for the delay of a hysteresis or a pulse.
Error::Code Check_Delay(int32_t delay, int32_t long_unit, const Tester_Delay_Limits& short_limits,
                        const Tester_Delay_Limits& long_limits);

/// Leaves the limit that was broken in the request's Range_Value, and hands the refusal on.
Error::Code Refuse_With_Limit(Tester_Request_Block& request, Error::Code refusal, int32_t limit);

} // namespace qmb
