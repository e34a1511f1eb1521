/*
 * Chooses a level byte, an amplifier flag and, on family 90, an option word for each run or
 * output. Set_Up_Range does the common work for runs: it decides between amplifier and integrator,
 * then looks up the level byte for that path and adds the board's bits. Family 90 wraps the same
 * steps with its option word, which shares its record of the last word sent between runs and
 * outputs.
 */
#include "tester/families/family_80.h"

#include <array>

#include "common/amplifier_state.h"
#include "common/bytes.h"
#include "common/drive_offset.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/config_words.h"
#include "tester/families/setup_steps.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr int32_t First_TIA_Level = 2;
constexpr int32_t Output_Level = 3;
constexpr uint8_t Output_Level_Byte = 0x44;
constexpr uint8_t Unknown_Level_Byte = 0x50;
constexpr std::array<uint8_t, 6> TIA_Level_Bytes{0x24, 0x64, 0x54, 0x4C, 0x4C, 0x4C};
constexpr std::array<uint8_t, 2> Integrator_Level_Bytes{0x00, 0x40};

/// What a board adds to the level byte on each of the two paths.
struct Path_Bits {
    uint8_t tia;
    uint8_t integrator;
};

// From level 2 on the amplifier is used in every case. Below that it is needed when an external
// amplifier drives the sample, unless its gain is 10 or this is a leakage run that asks for the
// integrator.
bool Needs_TIA(const Tester_Request_Block& request, const Run_Shape& run)
{
    constexpr int32_t Lowest_External_Gain = 10;
    const bool gentle_drive = request.Amplifier_Mode < First_External_Mode ||
                              External_Amp_Gain == Lowest_External_Gain ||
                              (request.Task_Code == Task::Leakage && run.leakage_on_integrator);
    return request.Amplification_Level >= First_TIA_Level || !gentle_drive;
}

uint8_t Level_Byte(int32_t level, Path_Bits bits)
{
    if (level < 0 || level >= std::ssize(TIA_Level_Bytes))
        return Unknown_Level_Byte;
    // The integrator table has two rows, which is enough because Needs_TIA sends levels from 2 on
    // through the amplifier. On family 90, level 1 gives 0x64 | 0x80 = 0xE4 on the amplifier and
    // 0x40 | 0x90 = 0xD0 on the integrator.
    return TIA_Mode ? TIA_Level_Bytes[level] | bits.tia : Integrator_Level_Bytes[level] | bits.integrator;
}

/// The header's range word has only this flag.
void Set_Amplifier_Flag(Task_Header& header, bool set)
{
    header.range_word[0] = set;
}

Header_Setup Set_Up_Range(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header, Path_Bits bits)
{
    const int32_t level = request.Amplification_Level;
    // Level_Byte reads TIA_Mode, so the path is selected first.
    Select_Sense_Path(Needs_TIA(request, run));
    Set_Level_Byte(header, Level_Byte(level, bits));
    Report_Reference(request, Element_Of_Level(level, Element_1));
    // The flag follows the level and not the path: a level 1 run that needs the amplifier still
    // clears it.
    Set_Amplifier_Flag(header, level >= First_TIA_Level);
    return {.sequencer_constant = Selected_Capabilities().Normal_Run_Constant};
}

void Set_Option_Word_90(const Tester_Request_Block& request, Task_Header& header)
{
    constexpr uint32_t Sample_Terminals = 0x04;
    constexpr uint32_t Internal_Amplifier = 0x30;
    constexpr uint32_t Unchanged_Marker = 0x100;
    constexpr Reference_Relays Relays{0x802000, 0xC00000, 0x810000, 0x820000};

    const uint32_t references = Relays.For(request);
    const bool amplified = Uses_Internal_Amplifier(request) || Current_Amp_Range_Index > Tester_Drive_Range;
    // A built-in reference replaces the sample terminals, so the two are not connected together.
    const uint32_t word = (references != 0 ? references : Sample_Terminals) | (amplified ? Internal_Amplifier : 0);
    // The record keeps the word without its marker, so repeats go on matching: 0x04 is sent as
    // 0x04, then as 0x104 each time until the word changes.
    Store_LE<3>(header.option_word, 0, word == Tester_Config_Words.last_option ? word | Unchanged_Marker : word);
    Tester_Config_Words.last_option = word;
}

Header_Setup Set_Up_Header_80(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    const Path_Bits bits = Tester_Version_Byte >= 6 ? Path_Bits{.tia = 0x80, .integrator = 0} : Path_Bits{};
    const Header_Setup setup = Set_Up_Range(request, run, header, bits);
    // This must follow Set_Up_Range, which would otherwise overwrite the flag by level.
    if (Tester_Version_Byte <= 3 && TIA_Mode && HV_Interface_Detected)
        Set_Amplifier_Flag(header, true);
    return setup;
}

Header_Setup Set_Up_Header_90(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    Set_Option_Word_90(request, header);
    return Set_Up_Range(request, run, header, {.tia = 0x80, .integrator = 0x90});
}

Error::Code Set_Up_Options_80(Tester_Request_Block& request, Task_Header& header, bool /*pass_flag*/)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    Set_Level_Byte(header, Output_Level_Byte);
    // The request's level is replaced, so callers find 3 in it afterwards whatever they asked for.
    request.Amplification_Level = Output_Level;
    Select_Drive_Offset(Output_Level);
    request.Family_Setup_Value = tester.Family_Setup_Value;
    request.Reference_Value = tester.Sense_Elements[Element_1];
    Set_Amplifier_Flag(header, request.Amplifier_Mode >= First_External_Mode || Host_Options.Force_Amplifier_Flag != 0);
    return Error::None;
}

Error::Code Set_Up_Options_90(Tester_Request_Block& request, Task_Header& header, bool pass_flag)
{
    const Error::Code fault = Set_Up_Options_80(request, header, pass_flag);
    Set_Option_Word_90(request, header);
    return fault;
}

int32_t Timebase_90(const Tester_Capability_Record& tester, int32_t period, bool /*fast_clock*/)
{
    // Rounds down with no lower limit, so a period shorter than one unit gives 0.
    return period / tester.Timebase_Unit_B;
}

Error::Code Decode_Status_90(uint8_t status)
{
    constexpr uint8_t TIA_Flag = 1;
    constexpr uint8_t Integrator_Flag = 4;
    if (Tester_Version_Byte < 3)
        return Error::None; // The earlier boards have no comparators.
    // The amplifier flag is tested first: a status of 5 reports the amplifier, or the integrator
    // if the host asked for integrator overvoltage alone.
    if ((status & TIA_Flag) != 0 && Host_Options.Only_Integrator_Overvoltage == 0)
        return Error::TIA_Overvoltage_Both;
    if ((status & Integrator_Flag) != 0 && Host_Options.Only_TIA_Overvoltage == 0)
        return Error::Integrator_Overvoltage;
    return Error::None;
}

} // namespace

const Family_Backend Family_80_Backend{Slow_Timebase, Set_Up_Header_80, Set_Up_Options_80};

const Family_Backend Family_90_Backend{
    .timebase = Timebase_90,
    .set_up_header = Set_Up_Header_90,
    .set_up_options = Set_Up_Options_90,
    .decode_status = Decode_Status_90,
};

} // namespace qmb
