/*
 * Builds the 24-bit range word and the level byte for a measured run or a plain output, and turns
 * the tester's status byte into an error. Both set-ups choose their own path bits and then hand
 * the word to Set_Range_Word, which adds the drive and the built-in samples and stores it
 * mirrored. The header set-up also selects the sense path and records the reference and the
 * applied level in the request.
 */
#include "tester/families/family_45.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "common/drive_offset.h"
#include "tester/families/setup_steps.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr int32_t First_TIA_Level = 3;

// The range word, before it is mirrored.
constexpr std::array<uint32_t, 3> Range_Bits{0x01, 0x02, 0x04}; // From the first TIA level on.
constexpr std::array<uint32_t, 3> Element_Bits{0x00, 0x08, 0x18};
constexpr uint32_t Return_Off = 0x40;
constexpr uint32_t Return_Bypassed = 0x60;
constexpr uint32_t Through_TIA = 0x80;
// This is Through_TIA, Return_Bypassed, the last element and the last range together: 0x80 + 0x60
// + 0x18 + 0x04 = 0xFC.
constexpr uint32_t Output_Path = 0xFC;
constexpr uint32_t Drive_Off = 0x100;
constexpr uint32_t Own_Drive = 0x400;
constexpr uint32_t Continue_Output = 0x800;
constexpr uint32_t Internal_Amplifier = 0x3000;
constexpr uint32_t Reference_Capacitor = 0x4000;
constexpr uint32_t Reference_Resistor = 0x8000;

bool Is_Off(int32_t path_switch)
{
    return path_switch == 0 || path_switch == 2;
}

/// Adds the request's drive and built-in samples.
void Set_Range_Word(const Tester_Request_Block& request, Task_Header& header, uint32_t word)
{
    word |= Is_Off(request.Drive_Switch) ? Drive_Off : Own_Drive;
    // The internal amplifier takes the place of Own_Drive but leaves Drive_Off standing, so a
    // switched-off drive with the amplifier gives 0x3100 and a switched-on one 0x3000.
    if (Uses_Internal_Amplifier(request))
        word = (word & ~Own_Drive) | Internal_Amplifier;
    if (request.Internal_Reference_1 == 1)
        word |= Reference_Capacitor;
    if (request.Internal_Reference_2 == 1)
        word |= Reference_Resistor;
    // The masks above are in unmirrored order, so mirroring has to come after the last bit is
    // added.
    Store_LE<3>(header.range_word, 0, Reverse_Bits_In_Bytes(word));
}

int32_t Timebase(const Tester_Capability_Record& tester, int32_t period, bool /*fast_clock*/)
{
    // The counter value is one less than the number of units and at least 1: with a unit of 10, a
    // period of 100 gives 9, while 20 and 5 both give 1.
    return std::max(period / tester.Timebase_Unit_A - 1, 1);
}

Header_Setup Set_Up_Header(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    const int32_t level = request.Amplification_Level;
    const bool through_tia = level >= First_TIA_Level;
    const Sense_Element element = run.largest_sense_element ? Element_2 : Element_Of_Level(level, Element_2);
    Set_Level_Byte(header, level);
    Select_Sense_Path(through_tia);
    Report_Reference(request, element);
    request.Applied_Level = level;

    uint32_t word = Element_Bits[element];
    // Levels 3, 4 and 5 add 0x81, 0x82 and 0x84, and higher levels stay at 0x84. The levels below
    // 3 measure without the amplifier and share the first range bit.
    word |= through_tia ? Through_TIA | Range_Bits[std::min(level - First_TIA_Level, 2)] : Range_Bits.front();
    // An unmeasured run takes precedence over the return switch; its 0x60 already contains the
    // Return_Off bit.
    if (run.unmeasured)
        word |= Return_Bypassed;
    else if (Is_Off(request.Return_Switch))
        word |= Return_Off;
    Set_Range_Word(request, header, word);
    return {.sequencer_constant = Selected_Capabilities().Normal_Run_Constant};
}

Error::Code Set_Up_Options(Tester_Request_Block& request, Task_Header& header, bool /*pass_flag*/)
{
    Set_Level_Byte(header, request.Amplification_Level);
    Select_Drive_Offset(request.Amplification_Level);
    Set_Range_Word(request, header, Output_Path | (request.Waveform_Continue != 0 ? Continue_Output : 0));
    return Error::None;
}

/// Only family 45 has the converters' overvoltage flags, so the status goes by the tester's record.
Error::Code Decode_Status(uint8_t status)
{
    if (Selected_Capabilities().Family != Family_45)
        return Error::None;
    constexpr uint8_t Positive = 0x40;
    constexpr uint8_t Negative = 0x80;
    // The whole byte is compared, so both flags together need their own case, 0xC0.
    switch (status) {
    case Positive:
        return Error::TIA_Overvoltage_Positive;
    case Negative:
        return Error::TIA_Overvoltage_Negative;
    case Positive | Negative:
        return Error::TIA_Overvoltage_Both;
    default:
        return Error::None;
    }
}

} // namespace

const Family_Backend Family_45_Backend{
    .timebase = Timebase,
    .set_up_header = Set_Up_Header,
    .set_up_options = Set_Up_Options,
    .decode_status = Decode_Status,
};

} // namespace qmb
