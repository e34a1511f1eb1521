/*
 * Sets up runs and outputs by composing an option word, a range word and a range packet from the
 * level, the task and the relay board. Levels above 2 and long runs measure through the
 * transimpedance amplifier, the others on the integrator. The header set-up first settles the
 * shared run state (task, run length, waveform mode, level, sense path), because the later choices
 * read it. The packet goes to the tester at once, and a failed transfer comes back as the fault.
 */
#include "tester/families/family_48.h"

#include "common/amplifier_state.h"
#include "common/drive_offset.h"
#include "common/run_state.h"
#include "tester/families/full_size.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

constexpr int32_t Last_Integrator_Level = 2;
constexpr std::array<uint32_t, 3> Element_Bits{0x00, 0x40, 0x60};

// A pulse uses pulse_word whole, in the layout of TIA_Resistor_Bits. Level 4's 0x08860 holds
// element bits 0x60, feedback 0x800 and the series resistor 0x8000 two decades above it, which
// agrees with its division of 2.
struct Level {
    uint32_t pulse_word;
    double coulombs;
    int division; ///< In decades.
    Packet_Selector packet;
    Packet_Selector pulse_packet;
};

// clang-format off
constexpr std::array<Level, 8> Levels{{
    {0x10400, 5e-11,   0, Selector_3, Selector_4},
    {0x20840, 5.25e-9, 0, Selector_3, Selector_4},
    {0x20860, 5.25e-8, 0, Selector_3, Selector_4},
    {0x10860, 5.25e-7, 1, Selector_4, Selector_5},
    {0x08860, 5.25e-6, 2, Selector_5, Selector_6},
    {0x04860, 5.25e-5, 3, Selector_6, Selector_6},
    {0x04860, 5.25e-4, 3, Selector_7, Selector_7},
    {0x04860, 5.25e-3, 3, Selector_7, Selector_7},
}};
// clang-format on

Range Choose_Range(const Tester_Request_Block& request, const Run_Shape& run)
{
    const int32_t level = request.Amplification_Level;
    const Level& row = Row_Of_Level(Levels, level);
    const Sense_Element element = Long_Acquisition ? Element_2 : Element_Of_Level(level, Element_2);
    if (request.Task_Code == Task::Pulse)
        return {row.pulse_word, element};
    if (!TIA_Mode)
        return {Element_Bits[element] | Feedback::Ohms_5k, element};

    int decade = Estimate_Feedback_Decade(request, run, row.coulombs);
    // Versions from 6 on go one decade lower above 2, so an estimate of 4 becomes 3 while 2 stays.
    if (Tester_Version_Byte >= 6 && decade > 2)
        --decade;
    // A long run stays on the largest element, so its low levels multiply the current instead.
    const int division = level < Last_Integrator_Level ? level - Last_Integrator_Level : row.division;
    // At level 0 of a long run the division is -2: a decade of 4 then pairs the 500k feedback with
    // a 5k series resistor, giving 0x10160 with the element bits.
    return {Element_Bits[element] | TIA_Resistor_Bits(decade, division), element};
}

// The order of the tests is the precedence: a single point ignores the fixed packet, and the fixed
// packet overrides the leakage and pulse choices.
Packet_Selector Choose_Packet(const Tester_Request_Block& request)
{
    if (request.Task_Code == Task::Single_Point)
        return Selector_7;
    if (request.Fixed_Range_Packet != 0)
        return Selector_2;
    const Level& row = Row_Of_Level(Levels, request.Amplification_Level);
    // Leakage raises the low levels to selector 5 and leaves higher ones alone: level 0 goes from
    // 3 to 5, level 6 keeps 7.
    if (request.Task_Code == Task::Leakage)
        return std::max(row.packet, Selector_5);
    return request.Task_Code == Task::Pulse ? row.pulse_packet : row.packet;
}

// The selector picks the drive offset as well as the packet. Selector 2 therefore has its own
// offset although it sends the packet of 3.
Error::Code Select_Packet(Packet_Selector selector)
{
    Select_Drive_Offset(selector);
    return Send_Range_Packet(Standard_Packet(selector));
}

Header_Setup Set_Up_Header(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    Header_Task_Code = request.Task_Code;
    Long_Acquisition = run.Length() > Long_Run_Length && request.Task_Code != Task::Pulse;
    Clear_Waveform_Mode();
    Apply_Model_Minimum_Level(request);
    Header_Level = request.Amplification_Level;
    // Return_Path and Choose_Range read TIA_Mode, so the path must be selected before either is
    // called.
    Select_Sense_Path(request.Amplification_Level > Last_Integrator_Level || Long_Acquisition);

    const Relay_Board& board = Current_Relay_Board;
    const bool amplified = Uses_Internal_Amplifier(request) || Current_Amp_Range_Index > Tester_Drive_Range;
    Set_Option_Word(header, board.always | Return_Path(request) | board.Drive_Source(amplified) |
                                board.references.For(request));

    const Range range = Choose_Range(request, run);
    Set_Range_Word(header, range.word);
    Report_Reference(request, range.element);
    const Error::Code fault = Select_Packet(Choose_Packet(request));
    return {.sequencer_constant = Selected_Capabilities().Normal_Run_Constant, .fault = fault};
}

Error::Code Set_Up_Options(Tester_Request_Block& request, Task_Header& header, bool pass_flag)
{
    constexpr uint32_t Self_Switching_Amplifier = 0x10080;
    const Relay_Board& board = Current_Relay_Board;
    const bool amplified = Uses_Internal_Amplifier(request);
    // For an output, the 500 V amplifier gets 0x10080 instead of the 0x30080 that Drive_Source
    // would return.
    const uint32_t source =
        amplified && Has_500V_PIC_Amplifier() ? Self_Switching_Amplifier : board.Drive_Source(amplified);
    Set_Output_Words(header, Output_Relays(pass_flag) | source | board.references.For(request),
                     Element_Bits[Element_2] | Feedback::Ohms_5k);
    request.Reference_Scale = Selected_Capabilities().Reference_Scale;
    return Select_Packet(Selector_7);
}

} // namespace

const Family_Backend Family_48_Backend{
    .timebase = Full_Size_Timebase,
    .set_up_header = Set_Up_Header,
    .set_up_options = Set_Up_Options,
    .decode_status = Decode_Full_Size_Status,
};

} // namespace qmb
