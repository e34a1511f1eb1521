// Judges whether the signal suits the amplification level, and moves the level until it does.
// Level 0 is the most sensitive, so an overflow moves the level up.
#pragma once

#include <cstdint>
#include <optional>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "measurement/task_run.h"

namespace qmb {

/// The steepest edge of a task, which the level that is reached must be fast enough for.
struct Ramp_Demand {
    int64_t time = 0;  ///< In 10 ns: the whole sweep, or what a level is given to settle.
    int64_t drive = 0; ///< In drive codes.
};

int64_t Largest_Sense(Const_Records points);
bool Exceeds_Over_Range_Limit(int64_t sense);

/// The result of a pass that ended with `status`: that, if it says anything. Otherwise, with auto-amplification on,
/// whether the signal was too large for the level, or leaves room to try the next lower one.
Error::Code Check_Over_Range(const Tester_Request_Block& request, int64_t largest_sense, Error::Code status);

/// The result of two passes together: the first failure, else the worst overflow; room only if both have it.
Error::Code Combined_Result(Error::Code first, Error::Code second);

/// Makes the search of the coming run start at `level`, as though the previous run had been made at it: it tries the
/// lower levels first, and the compensation keeps the DACs that it has.
void Start_Search_At(int32_t level);

/// The search for the level during one measurement.
class Level_Search {
public:
    /// The measurement's outcome, or nothing: run again, at the level that is now in the request.
    using Outcome = std::optional<Error::Code>;

    explicit Level_Search(Tester_Request_Block& request) : request_(request) {}

    /// `reported`: what the acquisition has reported as the outcome. `result`: what it hands over.
    Outcome Decide_Auto_Amplification(Error::Code reported, Error::Code result, const Ramp_Demand& ramp);

private:
    [[nodiscard]] bool Searches() const;
    [[nodiscard]] bool At_Top() const;
    bool Count_Attempt();
    [[nodiscard]] bool On_Its_Way_Down() const;
    Error::Code Move_Level(int32_t step);
    Outcome Step_Up(Error::Code result);
    Outcome Step_Down();

    Tester_Request_Block& request_;
    /// The level that the search last moved from.
    int32_t previous_level_ = 0;
    /// The search came up to this level because the one below overflowed, so room to spare does not send it back.
    bool below_overflowed_ = false;
    /// The level to which a drift that could not be compensated sent the search: the one below failed it.
    int32_t lowest_to_come_down_to_ = 0;
};

} // namespace qmb
