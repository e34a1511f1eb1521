/*
 * Supplies the steps that several backends share: the timebase divisor, relay bits, range packets,
 * the low-resistance ranges, the end of a header set-up and the decoding of the status. Much of it
 * depends on the shared run state, above all TIA_Mode and Fast_Waveform_Mode, so a backend has to
 * settle the mode and the sense path before it asks for relay bits or applies a range.
 */
#include "tester/families/full_size.h"

#include "common/amplifier_state.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/models.h"
#include "tester/usb_link.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

constexpr uint8_t Range_Packet_Request = 0xD9;
constexpr int32_t Divisor_Mask = 0xFFFFFF;

/// The timebase unit counts ns here.
int64_t Divisor_Of(const Tester_Capability_Record& tester, int32_t period)
{
    // The period counts 10 ns steps, hence the factor of 10, and the product is formed in 64 bits
    // because it can exceed 32. With a unit of 20, a period of 100 gives 1000 / 20 - 1 = 49.
    return std::max<int64_t>(int64_t{period} * 10 / tester.Timebase_Unit_A - 1, 1);
}

} // namespace

int32_t Full_Size_Timebase(const Tester_Capability_Record& tester, int32_t period, bool /*fast_clock*/)
{
    constexpr int32_t Below_A_Microsecond = 1 << 24;
    const int64_t divisor = Divisor_Of(tester, period);
    // The flag sits just above the 24 divisor bits. With a unit of 20 the limit is 50, so a
    // divisor of 49 sets it and 50 does not. A longer divisor is cut by the mask, which
    // Fits_Full_Size_Timebase lets a caller rule out beforehand.
    return static_cast<int32_t>(divisor & Divisor_Mask) |
           (divisor < 1000 / tester.Timebase_Unit_A ? Below_A_Microsecond : 0);
}

bool Fits_Full_Size_Timebase(const Tester_Capability_Record& tester, int32_t period)
{
    return Divisor_Of(tester, period) <= Divisor_Mask;
}

void Apply_Model_Minimum_Level(Tester_Request_Block& request)
{
    Minimum_Level_Imposed = false;
    Minimum_Amplification_Level = Selected_Capabilities().Min_Amplification_Level;
    request.Amplification_Level = std::max(request.Amplification_Level, Minimum_Amplification_Level);
}

uint32_t Relay_Board::Drive_Source(bool amplified) const
{
    if (!amplified)
        return own_drive;
    // With the 500 V amplifier the current board gives 0x30080; on the early board own_drive is 0,
    // so the word stays 0x100.
    return internal_amplifier | (Has_500V_PIC_Amplifier() ? own_drive : 0);
}

uint32_t Return_Path(const Tester_Request_Block& request)
{
    constexpr uint32_t Return_To_Integrator = 2;
    constexpr int Fast_Path_Shift = 2;
    if (request.Return_Switch == 0)
        return 0;
    // The fast path has the same two bits two places higher: 1 and 2 become 4 and 8.
    return (TIA_Mode ? Return_To_TIA : Return_To_Integrator) << (Fast_Waveform_Mode ? Fast_Path_Shift : 0);
}

uint32_t Output_Relays(bool pass_flag)
{
    return Current_Relay_Board.return_off | (pass_flag ? 0x150 : 0x30);
}

const Range_Packet& Standard_Packet(Packet_Selector selector)
{
    static constexpr std::array<Range_Packet, 5> Packets{{
        {0x01, 0x90, 0x08, 0x00, 0x01, 0x40, 0x06},
        {0x01, 0x80, 0x08, 0x00, 0x01, 0x40, 0x0C},
        {0x01, 0x80, 0x08, 0x00, 0x01, 0x40, 0x18},
        {0x07, 0x00, 0x08, 0x00, 0x01, 0x20, 0x30},
        {0x03, 0x00, 0x08, 0x00, 0x01, 0x10, 0x30},
    }};
    // The subtraction is done in int, so selector 2 gives -1, which Row_Of_Level lifts to the
    // first row.
    return Row_Of_Level(Packets, selector - Selector_3);
}

Error::Code Send_Range_Packet(const Range_Packet& packet)
{
    return Tester_Vendor_Write({Range_Packet_Request}, packet) ? Error::None : Error::Download_Failed;
}

void Set_Low_Resistance_Range(Tester_Request_Block& request, Task_Header& header, uint32_t option_word,
                              const std::array<Low_Resistance_Range, 8>& ranges)
{
    Switch_Waveform_Mode(false);
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const auto highest = static_cast<int32_t>(ranges.size() - 1);
    // The level is written back before the row is looked up, so the request and the range agree.
    // The model's minimum must not exceed 7, the last row.
    request.Amplification_Level = std::clamp(request.Amplification_Level, tester.Min_Amplification_Level, highest);
    const Low_Resistance_Range& range = Row_Of_Level(ranges, request.Amplification_Level);

    Select_Sense_Path(true);
    Set_Option_Word(header, option_word);
    Set_Range_Word(header, range.word);
    Report_Reference(request, Element_0);
    request.Range_Gain_Numerator = range.numerator;
    request.Range_Gain_Divisor = range.divisor;
    request.Range_Reference = tester.Range_Reference;
}

void Apply_Range(Tester_Request_Block& request, Task_Header& header, Range range, uint32_t largest_element_bits)
{
    const uint32_t idle_normal_path = largest_element_bits | Feedback::Ohms_5k;
    // With largest_element_bits of 0x60, a fast word of 0x11 becomes 0x471. In normal mode the
    // idle fast path adds 0x10.
    Set_Range_Word(header, range.word | (Fast_Waveform_Mode ? idle_normal_path : Fast_Path::Large_Element_Bit));
    Report_Reference(request, range.element);
    if (!Fast_Waveform_Mode && TIA_Mode)
        Header_Level = request.Amplification_Level;
}

Error::Code Decode_Full_Size_Status(uint8_t status)
{
    constexpr uint8_t TIA_Flag = 0x01;
    constexpr uint8_t Fast_TIA_Flag = 0x02;
    constexpr uint8_t Integrator_Flag = 0x04;
    constexpr uint8_t Counts_In_LCR_Mode = 0x80;

    // In this mode a status counts only with its top bit set: 0x04 is ignored, 0x84 reports the
    // integrator.
    if (Leakage_LCR_Mode && (status & Counts_In_LCR_Mode) == 0)
        return Error::None;
    // The integrator is tested first and without regard to TIA_Mode, so it wins when both flags
    // are set.
    if ((status & Integrator_Flag) != 0 && Host_Options.Only_TIA_Overvoltage == 0)
        return Error::Integrator_Overvoltage;
    const uint8_t tia_flag = Fast_Waveform_Mode && Is_Full_Size_Tester() ? Fast_TIA_Flag : TIA_Flag;
    if ((status & tia_flag) != 0 && TIA_Mode && Host_Options.Only_Integrator_Overvoltage == 0)
        return Error::TIA_Overvoltage_Both;
    return Error::None;
}

} // namespace qmb
