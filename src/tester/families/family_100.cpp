/*
 * Translates a request into the option word, range word and range packet of family 100's board. A
 * measured run settles the waveform mode first, then the sense path, the range and the packet,
 * because these choices read what earlier ones left in shared state or in the request. The
 * request's amplification level is input and result at once: long runs raise it and one feedback
 * case lowers it, so later steps must read it afresh.
 */
#include "tester/families/family_100.h"

#include "common/run_state.h"
#include "tester/families/full_size.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

constexpr const Relay_Board& Board = Early_Relay_Board;
constexpr int32_t Last_Integrator_Level = 3;
constexpr std::array<uint32_t, 3> Element_Bits{0x00, 0x40, 0x60};
constexpr uint32_t Output_Range_Word = 0x470;

struct Level {
    // The whole range word of a pulse, element bits included: row 2, 0x20840, holds the 0x40 of
    // Element_1, and the rows from 3 up hold 0x60. It has to stay in step with Element_Bits.
    uint32_t pulse_word;
    double coulombs;
    int division; ///< In decades.
};

// clang-format off
constexpr std::array<Level, 11> Levels{{
    {0x10200, 5e-11,  -1},
    {0x10400, 5e-10,   0},
    {0x20840, 5.5e-9,  0},
    {0x20860, 5.25e-8, 0},
    {0x10860, 5.25e-7, 1},
    {0x08860, 5.25e-6, 2},
    {0x04860, 5.25e-5, 3},
    {0x02860, 5.25e-4, 4},
    {0x02860, 0.00525, 4},
    {0x02860, 0.0525,  4},
    {0x20860, 0.0525,  5},
}};

constexpr std::array<Low_Resistance_Range, 8> Low_Resistance_Ranges{{
    {9090,    1, 0x200D0},
    { 990,    1, 0x20150},
    { 100,    1, 0x20250},
    {  10,    1, 0x10250},
    {   1,    1, 0x10450},
    {   1,   10, 0x08450},
    {   1,  100, 0x04450},
    {   1, 1000, 0x04850},
}};
// clang-format on

uint32_t Source_And_References(const Tester_Request_Block& request)
{
    return Board.Drive_Source(Uses_Internal_Amplifier(request)) | Board.references.For(request);
}

// On the normal path levels 1 to 3 stay on the integrator, while level 0 and the levels from 4 up
// need the TIA. On the fast path level 0 alone does without it. An amplifier mode of 1 or more
// forces the TIA at any level.
bool Needs_TIA(const Tester_Request_Block& request)
{
    const int32_t level = request.Amplification_Level;
    if (request.Amplifier_Mode >= 1)
        return true;
    return Fast_Waveform_Mode ? level != 0 : level == 0 || level > Last_Integrator_Level;
}

/// Level 0 is level 1 with a tenfold gain before the same element.
Sense_Element Element_Of(int32_t level)
{
    return Element_Of_Level(level - 1, Element_2);
}

/// The longer the run, the larger the element that it needs.
void Impose_Minimum_Level(Tester_Request_Block& request, const Run_Shape& run)
{
    // A run over five times Long_Run_Length needs level 3. One merely over Long_Run_Length needs
    // level 2, and only if its level would use Element_0. Level 1 thus becomes 2 at twice that
    // length and 3 at six times.
    const bool very_long = run.Length() > 5 * Long_Run_Length;
    const bool too_small = run.Length() > Long_Run_Length && Element_Of(request.Amplification_Level) == Element_0;
    if (!very_long && !too_small)
        return;
    Minimum_Level_Imposed = true;
    Minimum_Amplification_Level = very_long ? 3 : 2;
    request.Amplification_Level = std::max(request.Amplification_Level, Minimum_Amplification_Level);
}

uint32_t TIA_Bits(Tester_Request_Block& request, const Run_Shape& run)
{
    constexpr int Largest_Division = 5;
    const Level& row = Row_Of_Level(Levels, request.Amplification_Level);
    const double ohms = Ideal_Feedback_Ohms(row.coulombs, Quarter_Seconds(run));
    const int decade = Feedback_Decade(request.Amplification_Level == 0 ? ohms / 100 : ohms);
    // Only the last row has a division of 5. If its decade comes out above 0, the request drops to
    // level 1, so Choose_Packet later picks a packet for level 1 and not Top_Level_Packet.
    if (row.division == Largest_Division && decade > 0) {
        // This board does not fall back to its 50 ohm feedback, but to its largest one without any division.
        request.Amplification_Level = 1;
        return TIA_Resistor_Bits(Largest_Division, 0);
    }
    return TIA_Resistor_Bits(decade, row.division);
}

Range Normal_Range(Tester_Request_Block& request, const Run_Shape& run)
{
    // A pulse returns before the minimum level is imposed, so its length does not raise its level
    // here.
    if (request.Task_Code == Task::Pulse)
        return {Row_Of_Level(Levels, request.Amplification_Level).pulse_word, Element_Of(request.Amplification_Level)};

    Impose_Minimum_Level(request, run);
    // Taken after the minimum level is imposed, but before TIA_Bits can turn level 10 into 1: the
    // element stays that of level 10.
    const Sense_Element element = Element_Of(request.Amplification_Level);
    return {Element_Bits[element] | (TIA_Mode ? TIA_Bits(request, run) : Feedback::Ohms_5k), element};
}

Range Fast_Range(int32_t level)
{
    using namespace Fast_Path;
    constexpr std::array Low_Levels{Small_Element(High_Gain), Small_Element(Middle_Gain), Large_Element(High_Gain),
                                    Large_Element(Middle_Gain)};
    return level < std::ssize(Low_Levels) ? Row_Of_Level(Low_Levels, level) : Upper_Level(level);
}

const Range_Packet& Choose_Packet(const Tester_Request_Block& request)
{
    static constexpr std::array<Range_Packet, 6> Packets{{
        {0x0C, 0x80, 0x04, 0xA0, 0x02, 0x20, 0x01},
        {0x0C, 0x80, 0x09, 0x80, 0x01, 0x10, 0x02},
        {0x0C, 0x40, 0x08, 0xA0, 0x01, 0x10, 0x04},
        {0x0B, 0x40, 0x07, 0xA0, 0x01, 0x10, 0x08},
        {0x0B, 0x40, 0x07, 0xA0, 0x01, 0x10, 0x10},
        {0x0B, 0x40, 0x07, 0xA0, 0x01, 0x10, 0x20},
    }};
    static constexpr Range_Packet Top_Level_Packet{0x0F, 0xFF, 0x0F, 0xFF, 0x01, 0x10, 0x00};

    const int32_t level = request.Amplification_Level;
    if (level <= Last_Integrator_Level && request.Task_Code == Task::Leakage)
        return Standard_Packet(Selector_5);
    if (level >= std::ssize(Levels) - 1)
        return Top_Level_Packet;
    // Here levels 4 and 5 share index 3, level 6 takes 4 and level 7 takes 5, with or without the
    // internal amplifier. Fast levels up to 3 go by the common rule below: levels 0 and 1 share
    // index 0, and level 3 with the internal amplifier takes index 3.
    if (Fast_Waveform_Mode && level > Last_Integrator_Level)
        return Row_Of_Level(Packets, std::max(level - 2, 3));
    // The internal amplifier takes the next packet up.
    return Row_Of_Level(Packets, std::max(level - 1, 0) + (Uses_Internal_Amplifier(request) ? 1 : 0));
}

Header_Setup Set_Up_Header(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    constexpr uint32_t Drive_Off = 0x400;
    Switch_Waveform_Mode(Is_Fast_Run(request.Task_Code, run.Length()));
    Apply_Model_Minimum_Level(request);
    Select_Sense_Path(Needs_TIA(request));
    Set_Option_Word(header, Return_Path(request) | (request.Drive_Switch == 0 ? Drive_Off : 0) |
                                Source_And_References(request));
    Apply_Range(request, header,
                Fast_Waveform_Mode ? Fast_Range(request.Amplification_Level) : Normal_Range(request, run),
                Element_Bits.back());
    // Has to follow the range, since Normal_Range may have changed the level by which the packet
    // is chosen.
    const Error::Code fault = Send_Range_Packet(Choose_Packet(request));
    return {.sequencer_constant = Selected_Capabilities().Normal_Run_Constant, .fault = fault};
}

Error::Code Set_Up_Options(Tester_Request_Block& request, Task_Header& header, bool /*pass_flag*/)
{
    Set_Output_Words(header, Board.return_off | Source_And_References(request), Output_Range_Word);
    request.Reference_Scale = Selected_Capabilities().Reference_Scale;
    return Error::None;
}

Header_Setup Set_Up_Low_Resistance(Tester_Request_Block& request, Task_Header& header)
{
    const uint32_t option_word =
        Return_To_TIA | (request.Drive_Switch == 0 ? Board.drive_off : 0) | Source_And_References(request);
    Set_Low_Resistance_Range(request, header, option_word, Low_Resistance_Ranges);
    const Error::Code fault = Send_Range_Packet(Early_Lowest_Packet);
    return {.sequencer_constant = Selected_Capabilities().Normal_Run_Constant, .fault = fault};
}

} // namespace

// A const at namespace scope is local to its source file unless it was declared extern first, so
// this definition relies on the header included at the top.
const Family_Backend Family_100_Backend{
    .timebase = Full_Size_Timebase,
    .set_up_header = Set_Up_Header,
    .set_up_options = Set_Up_Options,
    .set_up_low_resistance = Set_Up_Low_Resistance,
    .decode_status = Decode_Full_Size_Status,
};

} // namespace qmb
