#include "measurement/auto_amplification.h"

#include <algorithm>
#include <cstdlib>

#include "accessories/amplifiers/task_preparation.h"
#include "common/amplifier_state.h"
#include "common/conversions.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "measurement/task_setup.h"
#include "tester/dispatch.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// The tester's own comparators have tripped, as opposed to a count near the end of the ADC's range.
bool Is_Overvoltage(Error::Code result)
{
    return result < Error::Amplification_Too_High;
}

/// The failures of the compensation that a less sensitive level may cure.
bool Drifts_Too_Much(Error::Code result)
{
    return result == Error::Too_Many_Zero_Loops || result == Error::Drift_Not_Compensated ||
           result == Error::Level_Must_Be_Reduced;
}

/// How the run at a level came to it, from the level of the run before: the level that the search last moved from or,
/// before its first move, the level that a hysteresis starts at, or what the call before left in the level word.
enum class Approach {
    From_Below,
    Started_Here, ///< The run before was made at this level.
    From_Above,
};

Approach Approach_To(int32_t level)
{
    if (Last_Amplification_Level < level)
        return Approach::From_Below;
    return Last_Amplification_Level == level ? Approach::Started_Here : Approach::From_Above;
}

bool Fits_Next_Lower_Level(int64_t largest_sense, int32_t level)
{
    return level != 0 &&
           static_cast<double>(largest_sense) * Range_Step_Ratio(level) < Selected_Capabilities().Over_Range_Limit;
}

/// Leaves the level's range value in the request.
Error::Code Check_Ramp_Rate(Tester_Request_Block& request, const Ramp_Demand& ramp)
{
    constexpr int64_t coarse_range_value = 200'000;
    const Tester_Converter& dac = Selected_Capabilities().Drive;
    const int64_t millivolts = dac.Full_Scale_mV * ramp.drive / ((1 << (dac.DAC_Bits - 1)) - 8);

    request.Range_Value = Get_Range_Value(request.Amplification_Level);
    const int64_t ns_per_volt = request.Range_Value;
    int64_t ramp_ns =
        std::abs(ns_per_volt >= coarse_range_value ? ns_per_volt / 1000 * millivolts : ns_per_volt * millivolts / 1000);
    if (Family_Is(Family_80) && TIA_Mode && HV_Interface_Detected)
        ramp_ns /= 100;

    // A hysteresis reaches its peak in a quarter of its length. A pulse or a C/V step, and a leakage's soak, must
    // reach theirs within theirs. The impedance sweep is not bound by the ramp.
    int64_t allowed = 0;
    switch (request.Task_Code) {
    case Task::Hysteresis:
        allowed = ramp.time / 4;
        break;
    case Task::Leakage:
    case Task::Pulse:
        allowed = ramp.time;
        break;
    default:
        return Error::None;
    }
    return ramp_ns / 10 > allowed ? Error::Ramp_Too_Fast : Error::None;
}

} // namespace

int64_t Largest_Sense(Const_Records points)
{
    int64_t largest = 0;
    for (const Result_Record& point : points)
        largest = std::max(largest, std::abs(int64_t{point.Charge}));
    return largest;
}

bool Exceeds_Over_Range_Limit(int64_t sense)
{
    return std::abs(sense) > Selected_Capabilities().Over_Range_Limit;
}

Error::Code Check_Over_Range(const Tester_Request_Block& request, int64_t largest_sense, Error::Code status)
{
    if (status != Error::None || request.Auto_Amplification == 0)
        return status;
    if (Exceeds_Over_Range_Limit(largest_sense))
        return Error::Amplification_Too_High;

    // A search that did not come up from the level below goes on down until a level overflows.
    const int32_t level = request.Amplification_Level;
    const bool try_lower = Fits_Next_Lower_Level(largest_sense, level) || Approach_To(level) != Approach::From_Below;
    return try_lower ? Error::Amplification_Too_Low : Error::None;
}

void Start_Search_At(int32_t level)
{
    Last_Amplification_Level = level;
}

Error::Code Combined_Result(Error::Code first, Error::Code second)
{
    if (Is_Hard(first))
        return first;
    return Is_Hard(second) ? second : std::min(first, second);
}

// The steps in the order in which they decide. Only a failure, or a level that the search settles on, ends it; every
// other outcome moves the level and runs again.
Level_Search::Outcome Level_Search::Decide_Auto_Amplification(Error::Code reported, Error::Code result,
                                                              const Ramp_Demand& ramp)
{
    // 1. A host that stops ranging on an error has the first code, and the tester's own overvoltage, as the outcome.
    if (Host_Options.Stop_Ranging_On_Error != 0) {
        if (reported != Error::None)
            return reported;
        if (Is_Hard(result) || Is_Overvoltage(result))
            return result;
    }

    // 2. A stop that the acquisition has reported is the outcome, whatever its result says, and it was an attempt.
    if (reported == Error::Manual_Stop) {
        static_cast<void>(Count_Attempt());
        return reported;
    }

    // 3. A drift that the compensation could not take out, reported or handed over, is tried at the next less
    //    sensitive level, which then becomes the lowest that the search may come back down to. The attempts are not
    //    counted for it: the levels above bound it. The level it leaves has overflowed as well when the acquisition
    //    has reported that.
    const Error::Code drift = Drifts_Too_Much(reported) ? reported : result;
    if (Drifts_Too_Much(drift) && Searches() && !At_Top()) {
        below_overflowed_ = reported < Error::None;
        const Outcome moved = Step_Up(drift);
        lowest_to_come_down_to_ = request_.Amplification_Level;
        return moved;
    }

    // 4. Any other failure is the outcome, the one reported first. So is the tester's overvoltage when the host asked
    //    for no search, unless a failure came with it.
    if (Is_Hard(reported))
        return reported;
    if (Is_Hard(result) && result != Error::Manual_Stop)
        return result;
    if (!Searches() && Is_Overvoltage(reported))
        return reported;
    if (!Searches() && Is_Overvoltage(result))
        return result;

    // 5. The acquisition was an attempt, even one that the user stopped.
    const bool attempts_left = Count_Attempt();
    if (result == Error::Manual_Stop)
        return result;
    if (!attempts_left)
        return Error::Too_Many_Amplification_Loops;

    // 6. The signal overflowed: the next less sensitive level, unless there is none.
    if (result < Error::None) {
        if (At_Top())
            return result;
        below_overflowed_ = true;
        return Step_Up(result);
    }

    // 7. The signal fits, or has room for the next more sensitive level. Either way the ramp is checked at this level,
    //    which leaves its range value in the request.
    const Error::Code ramp_check = Check_Ramp_Rate(request_, ramp);
    if (result == Error::None)
        return ramp_check;
    // The level below has overflowed once already: this one is the level.
    if (below_overflowed_)
        return ramp_check;
    return Step_Down();
}

bool Level_Search::Searches() const
{
    return request_.Auto_Amplification != 0;
}

bool Level_Search::At_Top() const
{
    return request_.Amplification_Level == Selected_Capabilities().Top_Amplification_Level;
}

/// Also forgets the range value of the last level. False when the attempts are used up, unless the search is on its
/// way down.
bool Level_Search::Count_Attempt()
{
    request_.Range_Value = 0;
    ++request_.Attempt_Count;
    return request_.Attempt_Count <= Selected_Capabilities().Max_Amplification_Attempts || On_Its_Way_Down();
}

/// A search that came down to its level ends by itself at the lowest level, and is let finish whatever its attempts.
/// One below the lowest level runs again without a change, and so is not. Nor is one that started at its level: it may
/// not go down at all.
bool Level_Search::On_Its_Way_Down() const
{
    const int32_t level = request_.Amplification_Level;
    return Approach_To(level) == Approach::From_Above && level >= Selected_Capabilities().Min_Amplification_Level;
}

/// The failure of the amplifier's route, when it could not follow. The next run comes from the level left.
Error::Code Level_Search::Move_Level(int32_t step)
{
    previous_level_ = request_.Amplification_Level;
    Last_Amplification_Level = previous_level_;
    request_.Amplification_Level =
        std::min(Saturate(int64_t{previous_level_} + step), Selected_Capabilities().Top_Amplification_Level);
    return Clamp_Amplifier_Voltage(request_);
}

/// A level that cannot go up is the outcome, with the result that asked for it.
Level_Search::Outcome Level_Search::Step_Up(Error::Code result)
{
    if (const Error::Code failure = Move_Level(+1))
        return failure;
    if (request_.Amplification_Level == previous_level_)
        return result;
    request_.Level_Changed_Flag = 0;
    return std::nullopt;
}

/// The lowest level that may be tried is the level, and the signal fits it.
Level_Search::Outcome Level_Search::Step_Down()
{
    const int32_t level = request_.Amplification_Level;
    const int32_t lowest = Selected_Capabilities().Min_Amplification_Level;
    if (level == lowest || level == lowest_to_come_down_to_ ||
        (Minimum_Level_Imposed && level == Minimum_Amplification_Level))
        return Error::None;
    // Below the tester's lowest level the search runs again as it is, until its attempts are used up.
    if (level < lowest)
        return std::nullopt;
    if (const Error::Code failure = Move_Level(-1))
        return failure;
    return std::nullopt;
}

} // namespace qmb
