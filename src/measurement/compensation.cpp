/*
 * Runs the sequencer with the drive at rest, measures how far the sense signal creeps, and has the
 * DACs trimmed until the creep is small enough. Run_Compensation_Loop plans a run, lets a pass
 * repeat it until no further trim is made, then goes on to a run ten times longer that starts from
 * the trims already found. Table and points lie in shared areas that the next run overwrites, so
 * the points of an outcome must be used before then.
 */
#include "measurement/compensation.h"

#include <cstdlib>
#include <optional>

#include "common/conversions.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "measurement/auto_amplification.h"
#include "measurement/compensation_dacs.h"
#include "measurement/tables.h"
#include "measurement/task_setup.h"
#include "measurement/time_units.h"
#include "platform/host.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// The first quarter of a run is left for the input to settle.
constexpr size_t Settling_Share = 4;

/// One cycle's run at rest.
struct Rest_Run {
    Table table;
    Records points;
    int32_t word_period;

    [[nodiscard]] int64_t Point_Period() const
    {
        return int64_t{word_period} * Selected_Capabilities().Words_Per_Point;
    }

    [[nodiscard]] int64_t Length_us() const
    {
        const int64_t words = std::ssize(table);
        // From a microsecond up, the period counts in whole microseconds: 250 ticks and 1000 words
        // give 2000 us. Below that the product comes first, or 50 ticks would come to zero.
        return word_period >= Ticks_Per_us ? word_period / Ticks_Per_us * words : word_period * words / Ticks_Per_us;
    }
};

void Build_Compensation_Table(Table table)
{
    const Word_Bits bits;
    const bool with_sync = Has_Reversed_Buses() && Host_Options.Synchronise_All_Segments != 0;
    Build_Steady_Words(table, Selected_Capabilities().Compensation_Trigger_Interval, bits.open,
                       with_sync ? bits.sync : 0);
    // Replaces the first of the steady words, so it has to follow the fill.
    table.front() = bits.zero_volts | bits.closed;
}

/// Nothing when the model's clock cannot make a run of this length.
std::optional<Rest_Run> Plan_Rest_Run(int64_t length)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const Sequencer_Clock clock = Clock_Of(tester, length <= std::abs(int64_t{tester.Fast_Clock_Threshold}));

    int64_t period = clock.limits.Min_Period;
    int64_t points = period > 0 ? length / period : 0;
    const bool too_many = points > clock.compensation_points;
    // A length of 100000 at a period of 10 asks for 10000 points. A limit of 1024 cuts them to
    // 1020, and the period below becomes 98.
    if (too_many)
        points = clock.compensation_points / 10 * 10;
    const int64_t words = points * tester.Words_Per_Point + Steady_Extra_Words;
    // Fewer than four points would leave the settling quarter empty, and the evaluation starts
    // from its last point.
    if (points < int64_t{Settling_Share} || words > Max_Stream_Entries)
        return std::nullopt;

    if (too_many)
        period = length / points;
    const int64_t longest_us = int64_t{tester.Max_Compensation_Length_us} + 1;
    if (period / Ticks_Per_us * words > longest_us)
        period = longest_us / words * Ticks_Per_us;
    return Rest_Run{.table = Compensation_Table_Area().first(static_cast<size_t>(words)),
                    .points = Compensation_Record_Area().first(static_cast<size_t>(points)),
                    .word_period = Saturate(period)};
}

struct Verdict {
    Error::Code result;
    bool trimmed = false; ///< The DACs have moved, so another run must show where that leads.
};

/// `status` is what the tester said of the run.
Verdict Evaluate_Compensation(Tester_Request_Block& request, const Rest_Run& run, Error::Code status)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const size_t settling = run.points.size() / Settling_Share;
    // An overflow this early leaves no drift to measure, so no attempt is counted and the level
    // has to change instead.
    if (Exceeds_Over_Range_Limit(Largest_Sense(run.points.first(settling)))) {
        const bool at_top = request.Amplification_Level >= tester.Top_Amplification_Level;
        return {at_top ? Error::Current_Too_High_At_Last_Level : Error::Level_Must_Be_Reduced};
    }
    if (++request.Compensation_Attempt_Count > tester.Max_Compensation_Attempts)
        return {Error::Too_Many_Zero_Loops};
    if (Largest_Sense(run.points) < tester.Zero_Band)
        return {Error::None};

    // The mean rise from the last settling point, as far as the signal stays in range, is the rise at half that time.
    const Const_Records settled = run.points.subspan(settling - 1);
    // The first settled point belongs to the quarter that has just passed the range check, so the
    // count reaches at least 1 and the divisions below are defined.
    int64_t sum = 0;
    int64_t count = 0;
    for (const Result_Record& point : settled) {
        if (Exceeds_Over_Range_Limit(point.Charge))
            break;
        sum += int64_t{point.Charge} - settled.front().Charge;
        ++count;
    }
    const Drift drift{
        .counts = sum / count, .time = count * run.Point_Period() / 2, .reference_value = request.Reference_Value};

    // An integrator that ran into its rail is just what is being trimmed away.
    const Error::Code fault = status == Error::Integrator_Overvoltage ? Error::None : status;
    // The settled part is three quarters of the run, and its mean rise belongs to its middle,
    // three eighths into the run. A mean of 30 counts thus stands for 80 over the whole.
    const int64_t rise_over_whole_run = drift.counts * 8 / 3;
    if (std::abs(rise_over_whole_run) < tester.Drift_Threshold)
        return {fault};
    const Trim_Outcome trim = Adjust_Compensation_DACs(drift);
    return {trim.error != Error::None ? trim.error : fault, trim.changed};
}

Compensation_Outcome Run_Compensation_Pass(Tester_Request_Block& request, const Rest_Run& run)
{
    const int64_t fast_below = std::abs(int64_t{Selected_Capabilities().Fast_Clock_Threshold});
    const bool fast_clock = std::ssize(run.points) * run.Point_Period() < fast_below;
    const Task_Description task = Build_Compensation_Task(request, run.table, run.word_period, fast_clock);

    // The limit on attempts holds for one run length, not for the whole loop.
    request.Compensation_Attempt_Count = 0;
    for (;;) {
        if (const Error::Code failure = Start_Acquisition_And_Wait(task))
            return {failure};
        const Error::Code status = Read_Back_Task_Data({Task::Compensation, run.table, fast_clock}, run.points);
        if (Is_Hard(status))
            return {status};
        Task_Pre_Readback();
        platform::Sleep(100ms);

        const Verdict verdict = Evaluate_Compensation(request, run, status);
        if (verdict.result == Error::Download_Failed)
            return {verdict.result};
        // Another round follows when the DACs have moved and nothing was reported.
        if (verdict.result != Error::None || !verdict.trimmed)
            return {verdict.result, run.points};
    }
}

// Decides whether the tenfold run is still to be made. A tenth is allowed on top: 950 us count as
// 1045 and meet a target of 1000. Nine times the covered length is about the length of the next
// run, so with a maximum of 1000000 us the loop ends once 120000 are covered.
bool Is_Long_Enough(const Rest_Run& run, int64_t target_us)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const int64_t covered_us = run.Length_us() + run.Length_us() / 10;
    const bool one_cycle_only = Fast_Waveform_Mode && Host_Options.Force_Fast_Mode == 0;
    return one_cycle_only || covered_us >= target_us || covered_us >= tester.Compensation_Stop_Time / Ticks_Per_us ||
           9 * covered_us > tester.Max_Compensation_Length_us;
}

} // namespace

Compensation_Outcome Run_Compensation_Loop(Tester_Request_Block& request, int64_t target_us)
{
    // After a change of level the trims start from that level's defaults. At the same level the
    // DACs go on from where the previous run left them.
    if (Last_Amplification_Level != request.Amplification_Level) {
        if (const Error::Code failure = Load_Compensation_DAC_Defaults(request.Amplification_Level))
            return {failure};
    }

    // The ceiling keeps the length within 32 bits: 100000000 may still grow to 1000000000, which
    // is then the last.
    for (int64_t length = Selected_Capabilities().Compensation_Start_Time;; length *= 10) {
        const std::optional<Rest_Run> run = Plan_Rest_Run(length);
        if (!run)
            return {Error::Clock_Loading};
        Build_Compensation_Table(run->table);
        const Compensation_Outcome outcome = Run_Compensation_Pass(request, *run);
        if (outcome.result != Error::None || Is_Long_Enough(*run, target_us) || length > INT32_MAX / 10)
            return outcome;
    }
}

} // namespace qmb
