#include "measurement/measured_task.h"

#include <algorithm>
#include <cstdlib>
#include <gsl/util>

#include "accessories/amplifiers/internal_amplifier.h"
#include "accessories/amplifiers/routes.h"
#include "accessories/amplifiers/task_preparation.h"
#include "accessories/usb_instruments/chamber.h"
#include "common/conversions.h"
#include "common/export_guard.h"
#include "common/run_state.h"
#include "measurement/task_setup.h"
#include "measurement/tasks.h"
#include "measurement/time_units.h"
#include "platform/host.h"
#include "tester/calibration.h"
#include "tester/dispatch.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

bool Asks_For_Missing_Reference(const Tester_Request_Block& request)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    return (request.Internal_Reference_1 != 0 && tester.Cref_Base == 0) ||
           (request.Internal_Reference_2 != 0 && tester.Reference_Resistor == 0) ||
           (request.Internal_Reference_3 != 0 && tester.Reference_Ferroelectric_A == 0) ||
           (request.Internal_Reference_4 != 0 && tester.Reference_Ferroelectric_B == 0);
}

/// The levels above the tester's own are the attenuators of an external amplifier's board.
int32_t Highest_Level(const Tester_Request_Block& request)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    return request.Amplifier_Mode > Internal_Amplifier_Mode ? tester.Top_Amplification_Level
                                                            : tester.Max_Amplification_Level;
}

} // namespace

void Measured_Task::Execute()
{
    common_.Task_Code = traits_.task_code;
    // The mode hides the tester's overvoltage flags, so no later read-back may find it still set.
    Leakage_LCR_Mode = traits_.lcr_mode;
    const auto end_mode = gsl::finally([] { Leakage_LCR_Mode = false; });

    common_.Error_Code = Plan();
    if (common_.Error_Code == Error::None)
        Drive_Sample();
}

Error::Code Measured_Task::Plan()
{
    // Its set-ups would be those of the family selected before the small testers' start-up turned to this tester.
    if (!Family_Serves_Selected_Tester())
        return Error::Unsupported_Tester;
    if (const Error::Code failure = Prepare_Instrument())
        return failure;
    if (!Task_Buffers_Allocated())
        return Error::Generic;
    // Scaled with the defaults, a run would give its drive and charges as valid numbers that are not the sample's.
    if (!Calibration_Recalled)
        return Calibration_Not_Recalled;
    if (const Error::Code refusal = Check_Shape())
        return refusal;
    if (common_.Amplifier_Mode == Internal_Amplifier_Mode) {
        if (const Error::Code refusal = Check_Amplifier_Ready_For_Task(common_))
            return refusal;
    }

    common_.Amplification_Level = std::max(common_.Amplification_Level, 0);
    if (const Error::Code refusal = Validate())
        return refusal;
    if (Asks_For_Missing_Reference(common_))
        return Error::No_Reference_Element;
    Limit_Level();
    if (const Error::Code refusal = Build_Tables())
        return refusal;

    // The fast path has fewer levels, and its attenuators begin lower. So the record of this run, not that of the
    // last one, must be in force when the level is settled and the amplifier's route is chosen for it.
    if (Is_Full_Size_Tester()) {
        Switch_Waveform_Mode(!traits_.lcr_mode && Is_Fast_Run(common_.Task_Code, Shape().Length()));
        Limit_Level();
    }
    return Error::None;
}

void Measured_Task::Limit_Level()
{
    if (traits_.limits_level)
        common_.Amplification_Level = std::min(common_.Amplification_Level, Highest_Level(common_));
}

void Measured_Task::Drive_Sample()
{
    bool prepared = false;
    const auto make_safe = gsl::finally([&] {
        if (prepared)
            Make_Safe();
        else
            Guarded([this] { Release_Amplifiers(common_); });
    });

    if (!traits_.clears_attempts_when_prepared)
        common_.Attempt_Count = 0;
    if (const Error::Code refusal = Prepare_Amplifier_For_Task(common_, largest_drive_code_)) {
        common_.Error_Code = refusal;
        return;
    }
    prepared = true;
    common_.Attempt_Count = 0;
    common_.Error_Code = Begin_Internal_PIC_Amp_Task(common_.Amplifier_Mode);
    if (common_.Error_Code != Error::None) {
        // An amplifier that missed its task mode may be in any state of its supply: it is parked, as after a fault.
        Guarded([this] { Release_Amplifiers(common_); });
        return;
    }
    Set_Chamber_Digital_Reads(false);

    if (traits_.play_only) {
        const Acquisition played = Acquire_Afresh();
        Pulse_Sync = false;
        // Without results the level has no verdict to give. A run that could not be played still fails.
        const bool failed = played.reported == Error::None && Is_Hard(played.result);
        common_.Error_Code = failed ? played.result : played.reported;
        return;
    }
    Cycle();
    if (traits_.remembers_level)
        Last_Amplification_Level = common_.Amplification_Level;
    Unpack();
}

// Every cycle ends with its outcome written here, once: the amplifier's fault, else the search's verdict on the level
// or, once the level is settled, what the cycle says itself; then the instrument's failure, if it has one.
void Measured_Task::Cycle()
{
    Level_Search search(common_);
    Level_Search::Outcome settled;
    for (;;) {
        const Acquisition cycle = Acquire_Afresh();
        if (const Error::Code fault = Check_Amplifier_Fault_During_Task(common_)) {
            common_.Error_Code = fault;
            Release_Amplifiers(common_);
            return;
        }

        Error::Code outcome = cycle.reported;
        if (!settled) {
            settled = search.Decide_Auto_Amplification(cycle.reported, cycle.result, Steepest_Ramp());
            if (!settled)
                continue; // At the level that the search has now put in the request.
            outcome = *settled;
        } else {
            // With no search for the level to take it, a failure or an overflow is the outcome. A search that gave up
            // still has to be told, unless the cycle has worse news of its own. An overflow belongs to the cycle that
            // had it.
            if (outcome == Error::None && cycle.result != Error::Amplification_Too_Low)
                outcome = cycle.result;
            if (outcome == Error::None && *settled > Error::None)
                outcome = *settled;
        }
        common_.Error_Code = outcome;

        // A cycle is settled when its level is, and the instrument that is ranged along with the tester keeps its
        // range.
        switch (Judge_Instrument(Has_Charges())) {
        case Instrument_Verdict::Measure_Again:
            continue;
        case Instrument_Verdict::Failed:
            common_.Error_Code = Error::Accessory_Access_Failed;
            return;
        case Instrument_Verdict::Settled:
            return;
        }
    }
}

/// What is left of an earlier acquisition is forgotten first.
Acquisition Measured_Task::Acquire_Afresh()
{
    measured_records_ = Measured_Records::None_Read;
    const Acquisition cycle = Acquire();
    result_ = cycle.result;
    return cycle;
}

// Each step is tried whatever became of the one before.
void Measured_Task::Make_Safe()
{
    // A run that may have left a voltage on the sample, or its route closed, must not pass for a good one.
    const auto report = [this](Error::Code failure) {
        if (!Is_Hard(common_.Error_Code))
            common_.Error_Code = failure;
    };

    if (!Guarded(false, Return_Drive_To_Rest))
        report(Error::Download_Failed);
    if (Guarded(true, [this] { return Uses_External_Route(common_); })) {
        Guarded([this] { Release_Amplifiers(common_); });
        if (Is_Route_Selected(common_.HV_Channel))
            report(Error::HVI_Configuration_Fault);
    }
    if (traits_.play_only)
        return;
    Guarded([this] { End_Internal_PIC_Amp_Task(common_.Amplifier_Mode); });
    Guarded([] { Set_Chamber_Digital_Reads(true); });
}

Error::Code Measured_Task::Accept_Tables(const Drive_Converter& converter, const Task_Description& task,
                                         Records measured)
{
    if (const Error::Code refusal = converter.Refusal())
        return refusal;
    largest_drive_code_ = std::max(largest_drive_code_, converter.Largest());
    std::ranges::fill(measured, Result_Record{});
    return Check_Task_Fits(task);
}

Error::Code Measured_Task::Set_Up()
{
    return Choose_Charge_Scale(Run_Task_Header_Setup(common_, Shape()));
}

Error::Code Measured_Task::Set_Up_Range_Config()
{
    const std::optional<Header_Setup> setup = Run_Task_Range_Config(common_);
    return setup ? Choose_Charge_Scale(*setup) : Error::Range_Config_Unsupported;
}

/// Gives what went wrong with the set-up.
Error::Code Measured_Task::Choose_Charge_Scale(const Header_Setup& setup)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const bool short_run = setup.sequencer_constant == tester.Short_Run_Constant;
    charge_scale_ = short_run ? tester.Short_Run_Charge_Scale : tester.Normal_Charge_Scale;
    return setup.fault;
}

Pass_Plan Measured_Task::Plan_Pass(Pass pass, const Sweep& sweep, Task_Description task) const
{
    return {.task = std::move(task),
            .table = sweep.Words(pass),
            .points = sweep.Points(pass),
            .read_back_code = pass == Pass::Reference ? Task::Reference_Pass : common_.Task_Code,
            .fast_clock = Fast_Clock_Selected};
}

Error::Code Measured_Task::Run_Pass(const Pass_Plan& plan, Error::Code earlier)
{
    const bool measured = plan.read_back_code != Task::Reference_Pass;
    const auto left_unread = [&] {
        if (measured)
            measured_records_ = Measured_Records::Left_Unread;
        return earlier;
    };
    if (Is_Hard(earlier))
        return left_unread();
    if (const Error::Code failure = Start_Acquisition_And_Wait(plan.task))
        return failure;
    if (earlier != Error::None)
        return left_unread();
    if (measured && measured_records_ == Measured_Records::None_Read)
        measured_records_ = Measured_Records::Read;
    return Read_Back_Task_Data({plan.read_back_code, plan.table, plan.fast_clock}, plan.points);
}

Error::Code Measured_Task::Run_Reference_Pass(const Pass_Plan& plan)
{
    const Error::Code status = Run_Pass(plan);
    if (!Is_Hard(status))
        platform::Sleep(100ms);
    return status;
}

Error::Code Measured_Task::Run_Measurement_Pass(const Pass_Plan& plan, Error::Code reference)
{
    const Error::Code status = Run_Pass(plan, reference);
    return Check_Over_Range(common_, Largest_Sense(plan.points), status);
}

bool Measured_Task::Has_Charges() const
{
    const int32_t outcome = std::abs(common_.Error_Code);
    return !Is_Hard(result_) && measured_records_ == Measured_Records::Read &&
           (outcome <= Error::Amplification_Too_Low || outcome == Error::Too_Many_Amplification_Loops);
}

Measured_Task::Charge_Scaler Measured_Task::Run_Charge_Scaler() const
{
    return {.numerator = int64_t{charge_scale_.Numerator} * Charge_Polarity * Selected_Capabilities().Charge_Factor,
            .denominator = charge_scale_.Denominator};
}

Error::Code Check_Delay(int32_t delay, int32_t long_unit, const Tester_Delay_Limits& short_limits,
                        const Tester_Delay_Limits& long_limits)
{
    const Tester_Delay_Limits& limits = long_unit != 0 ? long_limits : short_limits;
    if ((long_unit != 0 ? In_Tens_Of_us(delay) : delay) < limits.Min)
        return Error::Delay_Too_Short;
    return Delay_Ticks(delay, long_unit) / Ticks_Per_ms > limits.Max_ms ? Error::Delay_Too_Long : Error::None;
}

Error::Code Refuse_With_Limit(Tester_Request_Block& request, Error::Code refusal, int32_t limit)
{
    request.Range_Value = limit;
    return refusal;
}

} // namespace qmb
