// The range word of families 48 and 100 to 103: sense element, feedback resistor and the resistor after it.
#pragma once

#include <cstdint>

#include "tester/families/setup_steps.h"
#include "tester/task_header.h"

namespace qmb {

/// A range word and the capacitor that it switches in.
struct Range {
    uint32_t word;
    Sense_Element element;
};

/// The transimpedance amplifier's feedback, from 5 megohms down in decades.
namespace Feedback {
enum Bit : uint32_t {
    Ohms_5M = 0x80,
    Ohms_500k = 0x100,
    Ohms_50k = 0x200,
    Ohms_5k = 0x400, ///< Also keeps the amplifier stable while the integrator measures alone.
    Ohms_500 = 0x800,
    Ohms_50 = 0x1000,
};
} // namespace Feedback

/// The ranges of the fast path: one of three gains before one of two elements.
namespace Fast_Path {

enum Gain : uint32_t { Low_Gain = 0x01, Middle_Gain = 0x02, High_Gain = 0x04 };
inline constexpr uint32_t Large_Element_Bit = 0x10;

constexpr Range Small_Element(Gain gain)
{
    return {gain, Fast_Element_0};
}

constexpr Range Large_Element(Gain gain)
{
    return {gain | Large_Element_Bit, Fast_Element_1};
}

/// From level 4 on. The fast path has no level above 6.
constexpr Range Upper_Level(int32_t level)
{
    return Large_Element(level <= 6 ? Low_Gain : High_Gain);
}

} // namespace Fast_Path

/// Marks a word that the tester was last sent, and puts it into the header.
void Set_Option_Word(Task_Header& header, uint32_t word);
void Set_Range_Word(Task_Header& header, uint32_t word);
/// An output's words are never marked.
void Set_Output_Words(Task_Header& header, uint32_t option_word, uint32_t range_word);

/// The feedback that turns a level's full charge, flowing for this long, into 2 V.
double Ideal_Feedback_Ohms(double coulombs, double seconds);
/// The largest resistor that is not above this, in decades from 50 ohms. It may be beyond those that are fitted.
int Feedback_Decade(double ohms);
/// The same estimate on the boards of families 48 and 101 to 103, which leave more headroom for a short run.
int Estimate_Feedback_Decade(const Tester_Request_Block& request, const Run_Shape& run, double coulombs);
/// How long the charge flows in one direction: a quarter of a loop.
double Quarter_Seconds(const Run_Shape& run);

/// The resistor bits for a feedback of this decade with the current divided by 10^`division` before the integrator,
/// or for the nearest feedback with which a fitted resistor does that.
uint32_t TIA_Resistor_Bits(int feedback_decade, int division);

} // namespace qmb
