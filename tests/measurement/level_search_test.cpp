// The search for the level, held to a plain model of its decision over many random inputs.
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "accessories/amplifiers/task_preparation.h"
#include "common/amplifier_state.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "measurement/auto_amplification.h"
#include "measurement/task_setup.h"
#include "tester/levels.h"
#include "tests/support/measurement_test.h"

namespace qmb::test {
namespace {

/// The decision as the tester's protocol tells it, step by step, with its state as the protocol names it. Where the
/// library departs from the plain rule, the model follows the library, and a note says how:
/// (a) a stop already in Error_Code is the outcome, counted as an attempt (the plain rule decides by the result there,
///     and may step up or down, run again, or report 0 or 5);
/// (b) a step up for a drift that leaves the level as it was ends with the drift's code, from Error_Code if it holds
///     one (the plain rule gives the result, which then may be 0);
/// (c) the search ends on a stop with error 9 even when no attempt is left (the plain rule gives 3, with which the
///     charges of a run that was stopped would pass for valid);
/// (d) an attempt is spared only to a search on its way down that is not below the lowest level, where it would run
///     again without a change for ever (the plain rule spares every search whose previous level is above the
///     current one);
/// (e) a route that cannot follow the level ends the search whatever its code (the plain rule lists 32, 49 and
///     130 to 134, which are all that a route gives);
/// (f) the results are those that a task can hand it: -5 to 1 and the errors, so none below -5.
class Search_Model {
public:
    explicit Search_Model(Tester_Request_Block& request) : request_(request) {}

    bool Decide(int32_t c, const Ramp_Demand& ramp)
    {
        const Tester_Capability_Record& tester = *What_Is_Tester_USD();
        int32_t& E = request_.Error_Code;
        int32_t& L = request_.Amplification_Level;
        const bool A = request_.Auto_Amplification != 0;
        const int32_t previous_result = auto_range_result_;
        const auto stop = [&](int32_t outcome) {
            E = outcome;
            return false;
        };

        // 1.
        if (Host_Options.Stop_Ranging_On_Error != 0) {
            if (E != 0)
                return false;
            if (c != 0 && c != 1 && c != -1)
                return stop(c);
        }
        if (E == 9) { // (a)
            Count_Attempt(tester);
            return false;
        }
        // 2.
        const auto drifts = [](int32_t code) { return code == 4 || code == 12 || code == 16; };
        if ((drifts(E) || drifts(c)) && A && L != tester.Top_Amplification_Level) {
            auto_range_result_ = E != 0 ? E : c;
            const bool again = Step_Up(drifts(E) ? E : c); // (b)
            last_tried_ = L;
            return again;
        }
        // 3.
        if (E > 1)
            return false;
        if (c > 1 && c != 9)
            return stop(c);
        if (!A && E >= -6 && E <= -2)
            return false;
        if (!A && c >= -6 && c <= -2)
            return stop(c);
        // 4.
        const bool attempts_left = Count_Attempt(tester);
        if (c == 9) // (c)
            return stop(9);
        if (!attempts_left)
            return stop(3);
        // 5.
        if (c == 1 && previous_result >= -5 && previous_result <= -1) {
            auto_range_result_ = 0;
            return stop(Check_Ramp_Rate(ramp));
        }
        // 6.
        if (c < 0) {
            if (L == tester.Top_Amplification_Level)
                return stop(c);
            auto_range_result_ = c;
            return Step_Up(c);
        }
        if (c == 0) {
            auto_range_result_ = 0;
            return stop(Check_Ramp_Rate(ramp));
        }
        auto_range_result_ = 1;
        Check_Ramp_Rate(ramp);
        if (L == tester.Min_Amplification_Level || L == last_tried_ ||
            (Minimum_Level_Imposed && L == Minimum_Amplification_Level)) {
            auto_range_result_ = 0;
            return stop(0);
        }
        if (L < tester.Min_Amplification_Level)
            return true;
        Last_Amplification_Level = L;
        --L;
        return Clamp(); // (e)
    }

private:
    /// The route's failure, if it has one, is the outcome.
    bool Clamp()
    {
        const Error::Code failure = Clamp_Amplifier_Voltage(request_);
        if (failure != Error::None)
            request_.Error_Code = failure;
        return failure == Error::None;
    }

    bool Count_Attempt(const Tester_Capability_Record& tester)
    {
        request_.Range_Value = 0;
        const int32_t L = request_.Amplification_Level;
        const bool spared = Last_Amplification_Level > L && L >= tester.Min_Amplification_Level; // (d)
        return ++request_.Attempt_Count <= tester.Max_Amplification_Attempts || spared;
    }

    bool Step_Up(int32_t c)
    {
        Last_Amplification_Level = request_.Amplification_Level;
        ++request_.Amplification_Level;
        if (!Clamp()) // (e)
            return false;
        if (request_.Amplification_Level == Last_Amplification_Level) {
            request_.Error_Code = c;
            return false;
        }
        request_.Level_Changed_Flag = 0;
        return true;
    }

    int32_t Check_Ramp_Rate(const Ramp_Demand& ramp)
    {
        const Tester_Capability_Record& tester = *What_Is_Tester_USD();
        const int64_t T = ramp.time;
        const int64_t D = tester.Drive.Full_Scale_mV * ramp.drive / ((int64_t{1} << (tester.Drive.DAC_Bits - 1)) - 8);
        const int64_t R = Get_Range_Value(request_.Amplification_Level);
        int64_t I = std::abs(R >= 200000 ? R / 1000 * D : R * D / 1000);
        if (tester.Family == 80 && TIA_Mode && HV_Interface_Detected)
            I /= 100;
        I /= 10;
        request_.Range_Value = static_cast<int32_t>(R);
        switch (request_.Task_Code) {
        case 130:
            return I > T / 4 ? 5 : 0;
        case 140:
        case 153:
            return I > T ? 5 : 0;
        default:
            return 0;
        }
    }

    Tester_Request_Block& request_;
    int32_t auto_range_result_ = 0; ///< Cleared by the task before its loop.
    int32_t last_tried_ = 0;
};

/// What one decision leaves behind.
struct After {
    bool again;
    Tester_Request_Block request;
    int32_t last_level;

    [[nodiscard]] std::string Differences(const After& other) const
    {
        std::ostringstream text;
        const auto compare = [&](const char* name, int64_t mine, int64_t theirs) {
            if (mine != theirs)
                text << ' ' << name << ' ' << mine << " (model " << theirs << ')';
        };
        compare("again", again, other.again);
        compare("Error_Code", request.Error_Code, other.request.Error_Code);
        compare("Amplification_Level", request.Amplification_Level, other.request.Amplification_Level);
        compare("Attempt_Count", request.Attempt_Count, other.request.Attempt_Count);
        compare("Range_Value", request.Range_Value, other.request.Range_Value);
        compare("Level_Changed_Flag", request.Level_Changed_Flag, other.request.Level_Changed_Flag);
        compare("Last_Amplification_Level", last_level, other.last_level);
        return text.str();
    }
};

class Level_Search_Test : public Measurement_Test, public testing::WithParamInterface<int> {
protected:
    std::mt19937 random{20240614u + static_cast<unsigned>(GetParam())};

    int32_t Between(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }
    bool One_In(int n) { return Between(1, n) == 1; }

    /// What a task hands the decision: mostly what judges the level, sometimes a failure.
    int32_t Some_Result()
    {
        constexpr int32_t failures[] = {2, 3, 4, 5, 7, 9, 10, 12, 15, 16, 17, 18, 32, 44, 49, 71, 130, 134};
        return One_In(4) ? failures[Between(0, static_cast<int32_t>(std::size(failures)) - 1)] : Between(-5, 1);
    }
};

TEST_P(Level_Search_Test, DecidesAsItsPlainModel)
{
    Connect(Model_Of_Family(GetParam()));
    Tester_Capability_Record& record = *What_Is_Tester_USD();
    const int32_t top = record.Top_Amplification_Level;
    // And one that no search is made for, whose ramp is bound by nothing.
    constexpr int32_t task_codes[] = {Task::Hysteresis, Task::Leakage, Task::Pulse, Task::Impedance, Task::DC_Bias};

    for (int search = 0; search < 20000; ++search) {
        record.Min_Amplification_Level = One_In(3) ? Between(1, 2) : 0;
        record.Max_Amplification_Attempts = Between(1, 12);
        Host_Options.Stop_Ranging_On_Error = One_In(4) ? 1 : 0;
        Minimum_Level_Imposed = One_In(3);
        Minimum_Amplification_Level = Between(0, top);
        TIA_Mode = One_In(2);
        HV_Interface_Detected = One_In(2);
        Last_Amplification_Level = Between(0, top + 1);

        Tester_Request_Block request{};
        request.Amplification_Level = Between(0, top + 1);
        request.Auto_Amplification = One_In(5) ? 0 : 1;
        request.Attempt_Count = Between(0, record.Max_Amplification_Attempts + 1);
        request.Task_Code = task_codes[Between(0, static_cast<int32_t>(std::size(task_codes)) - 1)];
        request.Range_Value = Between(-5, 100);
        request.Level_Changed_Flag = 1;
        // Spread over the decades, so that a ramp is as often too fast for its level as not.
        const Ramp_Demand ramp{.time = std::llround(std::pow(10.0, std::uniform_real_distribution(0.0, 9.0)(random))),
                               .drive = Between(0, 1 << (record.Drive.DAC_Bits - 1))};

        Level_Search search_under_test(request);
        Tester_Request_Block modelled = request;
        Search_Model model(modelled);
        std::ostringstream history;
        for (bool again = true; again;) {
            request.Error_Code = One_In(4) ? Some_Result() : 0;
            const int32_t result = Some_Result();
            history << " [E " << request.Error_Code << " c " << result << " L " << request.Amplification_Level
                    << " last " << Last_Amplification_Level << " attempts " << request.Attempt_Count << ']';

            modelled = request;
            const int32_t last_level = Last_Amplification_Level;
            const bool model_again = model.Decide(result, ramp);
            const After expected{model_again, modelled, Last_Amplification_Level};

            Last_Amplification_Level = last_level;
            // Written as the task writes it.
            const Level_Search::Outcome outcome = search_under_test.Decide_Auto_Amplification(
                static_cast<Error::Code>(request.Error_Code), static_cast<Error::Code>(result), ramp);
            again = !outcome;
            if (outcome)
                request.Error_Code = *outcome;
            const After found{again, request, Last_Amplification_Level};
            ASSERT_EQ(found.Differences(expected), "")
                << "search " << search << ": min " << record.Min_Amplification_Level << " top " << top << " attempts "
                << record.Max_Amplification_Attempts << " stop on error " << int{Host_Options.Stop_Ranging_On_Error}
                << " imposed " << Minimum_Level_Imposed << ' ' << Minimum_Amplification_Level << " auto "
                << request.Auto_Amplification << " task " << request.Task_Code << " ramp " << ramp.time << ' '
                << ramp.drive << history.str();
        }
    }
}

// One model of each way of reading the range value and of each span of levels.
INSTANTIATE_TEST_SUITE_P(Families, Level_Search_Test, testing::Values(45, 48, 70, 80, 101, 120));

} // namespace
} // namespace qmb::test
