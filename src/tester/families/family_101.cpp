/*
 * Builds the option word, range word and packet for families 101 to 103, with the tester's version
 * byte deciding relays, gains and which levels the integrator can serve. For a measured run the
 * waveform mode comes first, then the sense path, the range and the packet. These steps
 * communicate through Fast_Waveform_Mode, Long_Acquisition, TIA_Mode and the request's level, so
 * their order cannot be changed freely. Outputs and low-resistance ranges use fixed packets
 * instead of one chosen by level.
 */
#include "tester/families/family_101.h"

#include "common/drive_offset.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/families/full_size.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

constexpr int32_t Last_Integrator_Level = 3;
constexpr std::array<uint32_t, 4> Element_Bits{0x00, 0x08, 0x48, 0x68};
// Indexed by element, like Element_Bits, and each word contains that element's bits: 0x20848 holds
// the 0x48 of Element_2.
constexpr std::array<uint32_t, 4> Integrator_Pulse_Words{0x10400, 0x10408, 0x20848, 0x20868};
constexpr uint32_t Output_Range_Word = 0x478;

struct Level {
    // Each of these words contains 0x68, the bits of Element_3, which is the element that
    // Normal_Range returns with it.
    uint32_t tia_pulse_word;
    double coulombs;
    int division; ///< In decades.
};

// clang-format off
constexpr std::array<Level, 11> Levels{{
    {0x100E8, 5e-11,   0},
    {0x10168, 6e-10,   0},
    {0x10268, 5.6e-9,  0},
    {0x10468, 5.26e-8, 0},
    {0x10868, 5.26e-7, 1},
    {0x08868, 5.26e-6, 2},
    {0x04868, 5.26e-5, 3},
    {0x02868, 5.26e-4, 4},
    {0x03068, 5.26e-3, 5},
    {0x03068, 0.0526,  5},
    {0x10468, 0.0526,  5},
}};

constexpr std::array<Low_Resistance_Range, 8> Low_Resistance_Ranges{{
    {90909,   10, 0x20090},
    {90909,  100, 0x10090},
    { 9901,  100, 0x10110},
    { 9990, 1000, 0x10210},
    {    1,    1, 0x10410},
    {    1,   10, 0x10810},
    {    1,  100, 0x11010},
    {    1,  100, 0x09010},
}};
// clang-format on

/// From version 7 the integrator also takes the current of an amplifier, and has a second fast level.
bool Is_Version_7()
{
    return Tester_Version_Byte >= 7;
}

bool Has_Early_Relays()
{
    return Tester_Version_Byte <= 2;
}

const Relay_Board& Fitted_Board()
{
    return Has_Early_Relays() ? Early_Relay_Board : Current_Relay_Board;
}

uint32_t Option_Word(const Tester_Request_Block& request, uint32_t return_bits)
{
    const Relay_Board& board = Fitted_Board();
    return board.always | return_bits | board.Drive_Source(Uses_Internal_Amplifier(request)) |
           (request.Drive_Switch == 0 ? board.drive_off : 0) | board.references.For(request);
}

bool Needs_TIA(const Tester_Request_Block& request)
{
    const int32_t level = request.Amplification_Level;
    const bool amplified = request.Amplifier_Mode >= 1;
    if (request.Task_Code == Task::Impedance)
        return Fast_Waveform_Mode && level > 1;
    // Below version 7 an amplifier rules out the integrator even at levels 0 to 3. A long
    // acquisition does so on any version.
    if (!Fast_Waveform_Mode)
        return level > Last_Integrator_Level || Long_Acquisition || (amplified && !Is_Version_7());
    if (Host_Options.Force_Fast_TIA_Range != 0)
        return amplified;
    // At fast level 1 version 7 stays on the integrator, amplified or not, while earlier versions
    // go to the TIA. At level 0 earlier versions do so only when amplified.
    return Is_Version_7() ? level > 1 : amplified || level > 0;
}

Range Normal_Range(const Tester_Request_Block& request, const Run_Shape& run)
{
    const int32_t level = request.Amplification_Level;
    const Level& row = Row_Of_Level(Levels, level);
    // For a pulse the element follows the level, because Set_Up_Header has cleared
    // Long_Acquisition.
    const Sense_Element element = Long_Acquisition ? Element_3 : Element_Of_Level(level, Element_3);
    if (request.Task_Code == Task::Pulse)
        return TIA_Mode ? Range{row.tia_pulse_word, Element_3} : Range{Integrator_Pulse_Words[element], element};
    if (!TIA_Mode)
        return {Element_Bits[element] | Feedback::Ohms_5k, element};

    int decade = Estimate_Feedback_Decade(request, run, row.coulombs);
    // Version 7 takes the feedback one decade lower; decade 0 stays 0, so the number never turns
    // negative here.
    if (Is_Version_7() && decade > 0)
        --decade;
    // A long run stays on the largest element, so its low levels multiply the current instead.
    const bool multiplied = Long_Acquisition && level < Last_Integrator_Level;
    // Negative decades multiply: on a long run level 0 gives 0 - 3 = -3, level 1 gives -2 and
    // level 2 gives -1. Level 3 takes the 0 of its row, which continues the sequence.
    const int division = multiplied ? level - Last_Integrator_Level : row.division;
    return {Element_Bits[element] | TIA_Resistor_Bits(decade, division), element};
}

// Levels 2 and 3 use the large element on all versions, but from version 7 one gain step lower:
// middle and low instead of high and middle.
Range Fast_TIA_Pulse_Range(int32_t level)
{
    using namespace Fast_Path;
    switch (level) {
    case 0:
    case 1:
        return Small_Element(Middle_Gain);
    case 2:
        return Large_Element(Is_Version_7() ? Middle_Gain : High_Gain);
    case 3:
        return Large_Element(Is_Version_7() ? Low_Gain : Middle_Gain);
    default:
        return Upper_Level(level);
    }
}

Range Fast_Range(Tester_Request_Block& request)
{
    using namespace Fast_Path;
    // Tested before the forced range, so a pulse on the TIA keeps the level that was asked for.
    if (request.Task_Code == Task::Pulse && TIA_Mode)
        return Fast_TIA_Pulse_Range(request.Amplification_Level);
    if (Host_Options.Force_Fast_TIA_Range != 0) {
        // The change reaches the caller's request, and Choose_Packet then sees level 0: unless the
        // task is a single point or leakage, that gives Selector_2.
        request.Amplification_Level = 0;
        return Large_Element(High_Gain);
    }
    switch (request.Amplification_Level) {
    case 0:
        return Small_Element(TIA_Mode ? Middle_Gain : High_Gain);
    case 1:
        // On version 7 levels 1 and 2 return the same range. What separates them is the sense
        // path, as Needs_TIA leaves level 1 on the integrator and sends level 2 to the TIA.
        return Is_Version_7() ? Large_Element(Middle_Gain) : Small_Element(Middle_Gain);
    case 2:
        return Is_Version_7() ? Large_Element(Middle_Gain) : Small_Element(Low_Gain);
    case 3:
        return Large_Element(Tester_Version_Byte >= 6 ? Low_Gain : Middle_Gain);
    default:
        return Upper_Level(request.Amplification_Level);
    }
}

// The first match wins, so a single point takes Selector_7 even where the request asks for the
// fixed packet, and the fixed packet in turn overrides the minimums for pulses and leakage.
Packet_Selector Choose_Packet(const Tester_Request_Block& request)
{
    const int32_t level = request.Amplification_Level;
    if (request.Task_Code == Task::Single_Point)
        return Selector_7;
    if (request.Fixed_Range_Packet != 0)
        return Selector_2;
    if (request.Task_Code == Task::Pulse && !Fast_Waveform_Mode && level < Selector_4)
        return Selector_4;
    if (request.Task_Code == Task::Leakage && level < Selector_5)
        return Selector_5;
    if (level < Selector_2 || level >= std::ssize(Levels))
        return Selector_2;

    // The fast path needs the next packet up; from version 6 only above the integrator's levels.
    const bool one_up = Fast_Waveform_Mode && (level > Last_Integrator_Level || Tester_Version_Byte < 6);
    // Fast level 3 takes packet 4 on version 5 but packet 3 on version 6, and fast level 4 takes
    // packet 5 on both. Levels 8 to 10 are capped at 7.
    return static_cast<Packet_Selector>(std::min<int32_t>(one_up ? level + 1 : level, Selector_7));
}

Error::Code Select_Packet(Packet_Selector selector)
{
    constexpr Range_Packet Lowest_Packet{0x00, 0xF0, 0x01, 0x00, 0x02, 0x40, 0x00};
    // The drive offset goes with the packet, not with the request's level, so all three set-ups
    // send their packets through here.
    Select_Drive_Offset(selector);
    if (selector == Selector_2)
        return Send_Range_Packet(Tester_Version_Byte == 1 ? Early_Lowest_Packet : Lowest_Packet);
    return Send_Range_Packet(Standard_Packet(selector));
}

Header_Setup Set_Up_Header(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    Header_Task_Code = request.Task_Code;
    if (request.Task_Code == Task::Pulse) {
        // The flag is shared between runs. Left set by an earlier one, it would push this pulse
        // onto the TIA and Element_3.
        Long_Acquisition = false;
        Switch_Waveform_Mode(Is_Fast_Run(request.Task_Code, run.Length()));
    } else {
        Choose_Waveform_Mode(run.Length());
    }
    Apply_Model_Minimum_Level(request);
    Select_Sense_Path(Needs_TIA(request));
    Set_Option_Word(header, Option_Word(request, Return_Path(request)));
    Apply_Range(request, header, Fast_Waveform_Mode ? Fast_Range(request) : Normal_Range(request, run),
                Element_Bits.back());
    const Error::Code fault = Select_Packet(Choose_Packet(request));

    const Tester_Capability_Record& tester = Selected_Capabilities();
    return {.sequencer_constant = Fast_Waveform_Mode ? tester.Short_Run_Constant : tester.Normal_Run_Constant,
            .fault = fault};
}

Error::Code Set_Up_Options(Tester_Request_Block& request, Task_Header& header, bool pass_flag)
{
    const Relay_Board& board = Fitted_Board();
    // With the early relays the return is always off and `pass_flag` has no effect.
    const uint32_t relays = Has_Early_Relays() ? board.return_off : Output_Relays(pass_flag);
    Set_Output_Words(header,
                     relays | board.Drive_Source(Uses_Internal_Amplifier(request)) | board.references.For(request),
                     Output_Range_Word);
    request.Reference_Scale = Selected_Capabilities().Reference_Scale;
    return Select_Packet(Selector_7);
}

Header_Setup Set_Up_Low_Resistance(Tester_Request_Block& request, Task_Header& header)
{
    const uint32_t return_bits = request.Return_Switch != 0 ? Return_To_TIA : Fitted_Board().return_off;
    Set_Low_Resistance_Range(request, header, Option_Word(request, return_bits), Low_Resistance_Ranges);
    const Error::Code fault = Select_Packet(Selector_2);
    return {.sequencer_constant = Selected_Capabilities().Normal_Run_Constant, .fault = fault};
}

} // namespace

const Family_Backend Family_101_Backend{
    .timebase = Full_Size_Timebase,
    .set_up_header = Set_Up_Header,
    .set_up_options = Set_Up_Options,
    .set_up_low_resistance = Set_Up_Low_Resistance,
    .decode_status = Decode_Full_Size_Status,
};

} // namespace qmb
