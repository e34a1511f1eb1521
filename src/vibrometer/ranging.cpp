#include "vibrometer/ranging.h"

#include <algorithm>
#include <cmath>

#include "common/conversions.h"
#include "tester/models.h"
#include "vibrometer/connection.h"

namespace qmb {
namespace {

/// The peaks that suit a range, in volts: from 9.4 to 94 % of the output's full scale.
struct Signal_Window {
    double low;
    double high;
};

constexpr Signal_Window TCP_Window{0.188, 1.88};
constexpr Signal_Window Serial_Window{0.376, 3.76};

double Peak_Volts(std::span<const Result_Record> points, int32_t Result_Record::*input, const Tester_ADC& adc)
{
    double peak = 0;
    for (const Result_Record& point : points)
        peak = std::max(peak, std::abs(Convert_Counts_To_Volts(point.*input, adc.Full_Scale_mV / 1000.0, adc.Bits)));
    return peak;
}

void Set_RAZ_E_110_Presets(Controller& controller)
{
    Open_List(controller, Item::Velocity_Preset_A); // It must be there, but keeps its entry.
    Select_Entry(controller, Item::Velocity_Preset_B, 0);
    Select_Entry(controller, Item::Displacement_Preset_A, 0);
    Select_Entry(controller, Item::Displacement_Preset_B, 0);
}

void Set_REV_500_Presets(Controller& controller)
{
    Select_Entry(controller, Item::Velocity_Preset_A, 0);
    Select_Entry(controller, Item::Displacement_Preset_A, 0);
    Select_Entry(controller, Item::Displacement_Preset_B, 1);
    Switch_On(controller, Item::Velocity_Output);
}

bool Switch_Output(Vibrometer_Settings_Record& settings, const Vibrometer_Item& output, const char* failure_tag)
{
    return With_Controller(Link_Of(settings), {.record = &settings, .tag = failure_tag},
                           [&](Controller& controller) { Switch_On(controller, output); });
}

} // namespace

struct Vibrometer_Ranging::Range_List {
    Vibrometer_Item item;
    int32_t& index;
    int32_t count;
    bool& stepped_down;
    int32_t too_high_status;
    const char* too_high_text;
    const char* failure_tag;
};

Vibrometer_Ranging::Vibrometer_Ranging(Vibrometer_Settings_Record& settings)
    : settings_(settings), tcp_(settings.Use_Ethernet != 0), ranging_velocity_(settings.Velocity_Autorange != 0)
{
}

bool Vibrometer_Ranging::Prepare_Vibrometer_For_Hysteresis() const
{
    return With_Controller(Link_Of(settings_), {}, [this](Controller& controller) {
        Select_Entry(controller, Item::Velocity_Range, settings_.Velocity_Index);
        Select_Entry(controller, Item::Velocity_Bandwidth, settings_.Bandwidth_Index);
        Select_Entry(controller, Item::Displacement_Range, settings_.Displacement_Index);
        if (tcp_)
            Set_RAZ_E_110_Presets(controller);
        else
            Set_REV_500_Presets(controller);
    });
}

bool Vibrometer_Ranging::Select_First_Output()
{
    if (tcp_ || output_ != Output::Not_Chosen)
        return true;
    if (ranging_velocity_ || settings_.Measure_Velocity != 0) {
        Set_REV_500_Velocity_Output(); // A failure does no harm: the preparation has left velocity on the output.
        return true;
    }
    return settings_.Measure_Displacement == 0 || Set_REV_500_Displacement_Output();
}

Vibrometer_Ranging::Verdict Vibrometer_Ranging::Judge_Cycle(std::span<const Result_Record> points, bool measured)
{
    // 1. Points that the cycle did not measure say nothing of the signal.
    if (!measured)
        return Verdict::Settled;

    // 2. Velocity, for as long as it takes a step each cycle. Once it has not, it is not ranged again.
    ranging_velocity_ = ranging_velocity_ && Change_Vibrometer_Velocity_Gain(points);
    if (ranging_velocity_)
        return Verdict::Measure_Again;

    // 3. An REV-500 has one output, which goes over to displacement if that is to be measured at all. The cycle is
    //    then measured again.
    if (!tcp_ && settings_.Measure_Displacement == 0)
        return Verdict::Settled;
    if (!tcp_ && output_ != Output::Displacement)
        return Set_REV_500_Displacement_Output() ? Verdict::Measure_Again : Verdict::Failed;

    // 4. Displacement, for as long as it takes a step each cycle.
    const bool changed = settings_.Displacement_Autorange != 0 && Change_Vibrometer_Displacement_Gain(points);
    return changed ? Verdict::Measure_Again : Verdict::Settled;
}

void Vibrometer_Ranging::Set_REV_500_Velocity_Output()
{
    output_ = Output::Velocity;
    Switch_Output(settings_, Item::Velocity_Output, "");
}

bool Vibrometer_Ranging::Set_REV_500_Displacement_Output()
{
    output_ = Output::Displacement;
    return Switch_Output(settings_, Item::Displacement_Output, " [Set_REV_500_Displacement_Output: 4REV]");
}

bool Vibrometer_Ranging::Change_Vibrometer_Velocity_Gain(std::span<const Result_Record> points)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    return Step_Range(
        {.item = Item::Velocity_Range,
         .index = settings_.Velocity_Index,
         .count = settings_.Velocity_Count,
         .stepped_down = velocity_stepped_down_,
         .too_high_status = Vibrometer_Velocity_Too_High,
         .too_high_text = "Velocity signal too high and cannot be reduced",
         .failure_tag = tcp_ ? " [Change_Vibrometer_Velocity_Gain: 2RAZ]" : " [Change_Vibrometer_Velocity_Gain: 2REV]"},
        tcp_ ? Peak_Volts(points, &Result_Record::Sensor_2, tester.Sensor_2_ADC)
             : Peak_Volts(points, &Result_Record::Sensor_1, tester.Sensor_1_ADC));
}

bool Vibrometer_Ranging::Change_Vibrometer_Displacement_Gain(std::span<const Result_Record> points)
{
    // Every model has the same converter at both inputs.
    return Step_Range({.item = Item::Displacement_Range,
                       .index = settings_.Displacement_Index,
                       .count = settings_.Displacement_Count,
                       .stepped_down = displacement_stepped_down_,
                       .too_high_status = Vibrometer_Displacement_Too_High,
                       .too_high_text = "Displacement signal too high and cannot be reduced",
                       .failure_tag = tcp_ ? " [Change_Vibrometer_Displacement_Gain: 3RAZ]"
                                           : " [Change_Vibrometer_Displacement_Gain: 3REV]"},
                      Peak_Volts(points, &Result_Record::Sensor_1, Selected_Capabilities().Sensor_2_ADC));
}

/// True when the controller has taken another range. The host scales the data by the index, so it follows only then.
bool Vibrometer_Ranging::Step_Range(const Range_List& list, double peak_volts)
{
    const Signal_Window window = tcp_ ? TCP_Window : Serial_Window;
    const bool too_high = peak_volts > window.high;
    if (too_high && list.index <= 0) {
        Store_Status(settings_, list.too_high_status, list.too_high_text);
        return false;
    }
    const bool can_step_up = !list.stepped_down && int64_t{list.index} + 1 < list.count;
    if (!too_high && !(peak_volts < window.low && can_step_up))
        return false;

    const int32_t next = too_high ? list.index - 1 : list.index + 1;
    if (!With_Controller(Link_Of(settings_), {.record = &settings_, .tag = list.failure_tag},
                         [&](Controller& controller) { Select_Entry(controller, list.item, next); }))
        return false;
    list.index = next;
    list.stepped_down = too_high;
    return true;
}

} // namespace qmb
