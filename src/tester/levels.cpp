#include "tester/levels.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/conversions.h"
#include "common/run_state.h"
#include "tester/config_words.h"
#include "tester/families/range_word.h"
#include "tester/models.h"

namespace qmb {
namespace {

double Ratio(int32_t dividend, int32_t divisor)
{
    return divisor == 0 ? 1.0 : std::abs(static_cast<double>(dividend) / divisor);
}

/// The levels that differ from the one below by their sense element instead of their gain.
struct Element_Steps {
    int32_t first_level = 1;
    int32_t count = 0;
};

Element_Steps Selected_Element_Steps()
{
    if (Tester_Family == Family_100)
        return {.first_level = 2, .count = 2};
    if (Is_Full_Size_Tester())
        return {.count = 3};
    if (Family_Is(Family_45, Family_46, Family_48))
        return {.count = 2};
    return {.count = Family_Is(Family_70, Family_110, Family_120) ? 0 : 1};
}

/// 50 megohms lie across the feedback, and take a share of the current from the three largest resistors.
void Scale_For_Parallel_Resistor(Range_Table& table)
{
    constexpr int32_t Whole = 10000;
    constexpr size_t Large_Gains = 6;

    const uint32_t range = Tester_Config_Words.range;
    const int32_t share = (range & Feedback::Ohms_50k) != 0    ? 9990
                          : (range & Feedback::Ohms_500k) != 0 ? 9901
                          : (range & Feedback::Ohms_5M) != 0   ? 9091
                                                               : Whole;
    if (share == Whole)
        return;
    for (size_t level = 0; level < table.gains.size(); ++level) {
        int32_t& gain = table.gains[level];
        gain = level < Large_Gains ? gain / Whole * share : gain * share / Whole;
    }
}

/// Long runs, and pulses through the TIA, stay on the largest element and raise the low levels' gain instead.
/// Not on family 100, whose levels keep their gain: it moves a long run up to level 2 or 3, which have larger elements.
/// Raised, its gains would give a host a hundredth of the charge there, also in a pulse or a leakage after a long loop,
/// and its level 0's would not fit 32 bits.
void Scale_For_Largest_Element(Range_Table& table)
{
    if (Tester_Family == Family_100 || (!Long_Acquisition && !(TIA_Mode && Header_Task_Code == Task::Pulse)))
        return;
    const std::array factors = Tester_Family == Family_48 ? std::array{10, 10, 1} : std::array{100, 100, 10};
    for (size_t level = 0; level < factors.size(); ++level)
        table.gains[level] = Saturate(int64_t{table.gains[level]} * factors[level]);
    if (Header_Level == 0)
        table.scale /= 10;
}

} // namespace

int32_t Range_Value_By_Index(int32_t level)
{
    const auto& values = Selected_Capabilities().Range_Values;
    return level < std::ssize(values) ? values[std::max(level, 0)] : level;
}

int32_t Get_Range_Value(int32_t level)
{
    return Has_Reversed_Buses() ? 800 : Range_Value_By_Index(level);
}

double Range_Step_Ratio(int32_t level)
{
    if (!Has_Sequencer())
        return 10.0;
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const auto& gains = tester.Amplification_Gain_Table;
    const auto& elements = tester.Sense_Elements;
    if (level < 1 || level >= std::ssize(gains) || gains[level] == 0)
        return 1.0;

    const double gain_step = Ratio(gains[level - 1], gains[level]);
    if (Is_Full_Size_Tester() && Fast_Waveform_Mode) {
        constexpr int32_t Fast_Element_Step = 3;
        return level == Fast_Element_Step ? gain_step * Ratio(elements[1], elements[0]) : gain_step;
    }
    const Element_Steps steps = Selected_Element_Steps();
    const int32_t lower = level - steps.first_level;
    return lower >= 0 && lower < steps.count ? Ratio(elements[lower + 1], elements[lower]) : gain_step;
}

Range_Table Effective_Range_Table()
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    Range_Table table{std::to_array(tester.Amplification_Gain_Table), tester.Gain_Scale};
    if (Tester_Family == Family_48 || (Is_Full_Size_Tester() && !Fast_Waveform_Mode)) {
        Scale_For_Parallel_Resistor(table);
        Scale_For_Largest_Element(table);
    } else if (Is_Full_Size_Tester() && Tester_Version_Byte < 7 && TIA_Mode) {
        // Through their fast TIA these boards run level 0 as level 1, and pulses at level 2 at full gain.
        table.gains[0] = table.gains[1];
        if (Header_Task_Code == Task::Pulse)
            table.gains[2] = -1'000'000;
    }
    return table;
}

} // namespace qmb
