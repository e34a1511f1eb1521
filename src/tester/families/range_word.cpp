/*
 * Encodes option and range words into the header and works out which feedback and series resistors
 * suit a charge and a run length. Each word is compared with the last one sent and marked when it
 * repeats, so all writers must keep Tester_Config_Words up to date. The resistor choice runs from
 * ideal ohms to a decade and from there to relay bits.
 */
#include "tester/families/range_word.h"

#include <algorithm>
#include <cmath>

#include "common/bytes.h"
#include "common/conversions.h"
#include "common/run_state.h"
#include "tester/config_words.h"

namespace qmb {
namespace {

constexpr uint32_t Relay_Bits = 0x3FFFF;
constexpr uint32_t Unchanged_Marker = 0x800000;

constexpr int Last_Decade = 5;
/// The bit of the resistor before the integrator lies this far above that of the feedback of the same value.
constexpr int Series_Resistor_Shift = 6;

double Seconds(const Run_Shape& run)
{
    return static_cast<double>(run.Length()) * 1e-8;
}

void Store_Marked(Task_Header::Word_24& field, uint32_t word, uint32_t& last)
{
    Store_LE<3>(field, 0, word == last ? word | Unchanged_Marker : word);
    // The record keeps the low 18 bits, while the comparison uses the full word. A word with
    // higher bits therefore never matches and goes out unmarked.
    last = word & Relay_Bits;
}

} // namespace

void Set_Option_Word(Task_Header& header, uint32_t word)
{
    Store_Marked(header.option_word, word, Tester_Config_Words.last_option);
}

void Set_Range_Word(Task_Header& header, uint32_t word)
{
    Store_Marked(header.range_word, word, Tester_Config_Words.last_range);
    Tester_Config_Words.range = word;
}

void Set_Output_Words(Task_Header& header, uint32_t option_word, uint32_t range_word)
{
    Store_LE<3>(header.option_word, 0, option_word);
    Store_LE<3>(header.range_word, 0, range_word);
    // The record is updated here too, so the next run's words are compared with those of this
    // output.
    Tester_Config_Words = {.last_option = option_word, .last_range = range_word, .range = range_word};
}

double Ideal_Feedback_Ohms(double coulombs, double seconds)
{
    // 5.25e-7 C in 0.01 s is 52.5 uA and gives about 38 kilohms, which Feedback_Decade turns into
    // 2, the 5k resistor. A zero time gives 0 ohms and ends as decade 0.
    return seconds > 0 ? 2 / (coulombs / seconds) : 0;
}

int Feedback_Decade(double ohms)
{
    return Truncate(std::log10(std::max(ohms / 50, 1.0)));
}

double Quarter_Seconds(const Run_Shape& run)
{
    return Seconds(run) * 0.25;
}

int Estimate_Feedback_Decade(const Tester_Request_Block& request, const Run_Shape& run, double coulombs)
{
    constexpr double Short_Run_Seconds = 0.0125;
    constexpr double Least_Short_Run_Ohms = 5001;

    const double seconds = request.Task_Code == Task::Leakage ? Seconds(run) : Quarter_Seconds(run);
    const double ohms = Ideal_Feedback_Ohms(coulombs, seconds);
    if (request.Amplification_Level == 0)
        return Feedback_Decade(ohms / 100);
    // The floor lies just above 5000 so that the truncated logarithm gives 2 and cannot fall to 1
    // by rounding.
    return Feedback_Decade(seconds < Short_Run_Seconds ? std::max(ohms / 10, Least_Short_Run_Ohms) : ohms);
}

uint32_t TIA_Resistor_Bits(int feedback_decade, int division)
{
    const auto bit_of = [](int decade) { return Feedback::Ohms_50 >> decade; };
    const int feedback = std::min(feedback_decade, Last_Decade);
    const int series = feedback + division;

    // The series resistors run from 500 ohms to 5 megohms. Below them the amplifier gets its standard feedback.
    if (series < 1)
        return bit_of(1) << Series_Resistor_Shift | Feedback::Ohms_5k;
    // The feedback is lowered to keep the division: decade 4 with division 3 would need series
    // decade 7, so it becomes series 5 with feedback 2, or 0x2400. The division must not exceed 5,
    // or the shift would be negative.
    if (series > Last_Decade)
        return bit_of(Last_Decade) << Series_Resistor_Shift | bit_of(Last_Decade - division);
    return bit_of(series) << Series_Resistor_Shift | bit_of(feedback);
}

} // namespace qmb
