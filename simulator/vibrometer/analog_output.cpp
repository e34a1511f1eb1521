/*
 * Turns a motion into output voltages by dividing it by the range that the controller has selected
 * at that moment. The controller's item lists supply the range as text, and a watcher on the
 * output switches records which decoder feeds the single output of an REV-500.
 */
#include "simulator/vibrometer/analog_output.h"

#include <algorithm>

namespace sim::vibrometer {
namespace {

constexpr int Velocity_Decoder = 7;
constexpr int Displacement_Decoder = 9;
constexpr int Range = 10;
constexpr int Output_Active = 796;
constexpr double Headroom = 1.2;

/// "20 µm" or "20 µm/s" in SI units.
double Size_Of(const std::string& range)
{
    static const std::map<std::string, double> metres{{"m", 1}, {"mm", 1e-3}, {"µm", 1e-6}, {"nm", 1e-9}};
    // For "20 µm/s" the unit is "µm/s", cut at the slash to "µm", which gives 20e-6. A unit that
    // is not in the table throws.
    const std::string unit = range.substr(range.find(' ') + 1);
    return std::stod(range) * metres.at(unit.substr(0, unit.find('/')));
}

} // namespace

Analog_Output::Analog_Output(Controller& controller, Model model)
    : controller_(controller), model_(model), switched_on_(Displacement_Decoder)
{
    for (const Item list : {Item{Velocity_Decoder, 0, 20}, Item{Velocity_Decoder, 0, 558},
                            Item{Displacement_Decoder, 0, 558}, Item{Displacement_Decoder, 0, 700}})
        controller.Define_Item_List(list, {"A", "B", "C"}, 2);
    for (const int decoder : {Velocity_Decoder, Displacement_Decoder})
        controller.On_Set({decoder, 0, Output_Active}, [this, decoder](const Value& value) {
            // Only switching on counts; writing 0 leaves the last decoder selected. The member is
            // atomic because this runs on the server's thread while the volts are read on others.
            if (value == Int16(1))
                switched_on_ = decoder;
        });
}

Analog_Output::~Analog_Output()
{
    // The watchers capture this object, so empty ones have to replace them before it goes.
    for (const int decoder : {Velocity_Decoder, Displacement_Decoder})
        controller_.On_Set({decoder, 0, Output_Active}, {});
}

double Analog_Output::First_Volts(const Motion& motion) const
{
    return Volts(model_ == Model::REV_500 ? switched_on_.load() : Displacement_Decoder, motion);
}

double Analog_Output::Second_Volts(const Motion& motion) const
{
    return model_ == Model::REV_500 ? 0 : Volts(Velocity_Decoder, motion);
}

double Analog_Output::Volts(int decoder, const Motion& motion) const
{
    const double quantity = decoder == Velocity_Decoder ? motion.velocity : motion.displacement;
    const double share = quantity / Size_Of(controller_.Current_Item({decoder, 0, Range}));
    // With the 20 µm range, 10 µm gives 1 V on a RAZ-E-110 and 2 V on an REV-500. Clipping sets in
    // at 2.4 V and 4.8 V.
    return std::clamp(share, -Headroom, Headroom) * (model_ == Model::REV_500 ? 4 : 2);
}

} // namespace sim::vibrometer
