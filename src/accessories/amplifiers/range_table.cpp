/*
 * Keeps Amplifier_Range_Table in step with the amplifier in the tester. Slot 0 holds the tester's
 * own drive and the amplifier's ranges follow from slot 1. Loading forgets the previous amplifier,
 * powers and identifies the present one, idles it, fills the table and only then selects slot 0.
 * The exports hand out the table itself, rebuild it from factory figures, or store it in the
 * amplifier and load it again.
 */
#include "accessories/amplifiers/range_table.h"

#include <cerrno>

#include "accessories/amplifiers/amplifier_ids.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "accessories/amplifiers/internal_identity.h"
#include "accessories/amplifiers/internal_memory.h"
#include "accessories/amplifiers/range_fitting.h"
#include "accessories/bus/addresses.h"
#include "common/export_guard.h"
#include "tester/models.h"

namespace qmb {
namespace {

// The table has one array per figure, and a slot is the same index in all of them. Range_Count is
// left to the caller.
void Store_Range(size_t slot, const Amplifier_Range& range)
{
    Amplifier_Ranges& table = Amplifier_Range_Table;
    table.Voltage_Limit[slot] = range.Voltage_Limit;
    table.Current_Limit[slot] = range.Current_Limit;
    table.Slew_Rate[slot] = range.Slew_Rate;
    table.Gain[slot] = range.Gain;
    table.Offset[slot] = range.Offset;
    table.Monitor_Ratio[slot] = range.Monitor_Ratio;
    table.Monitor_Offset[slot] = range.Monitor_Offset;
    table.Rise_Time[slot] = range.Rise_Time;
    table.Fall_Time[slot] = range.Fall_Time;
    table.Large_Signal_Bandwidth[slot] = range.Large_Signal_Bandwidth;
    table.Small_Signal_Bandwidth[slot] = range.Small_Signal_Bandwidth;
}

void Fill_Table(const Internal_Amp_Description& amplifier)
{
    Amplifier_Ranges& table = Amplifier_Range_Table;
    // Assigning a new value clears what the previous amplifier left in every slot. The count
    // starts at 1 for the own drive.
    table = {.Range_Count = 1, .Amplifier_ID = amplifier.id};
    Copy_Text(table.Name, amplifier.name);
    Copy_Text(table.Part_Number, amplifier.part_number);
    Store_Range(0, Own_Drive_Range());
    // An amplifier with two ranges fills slots 1 and 2 and leaves Range_Count at 3.
    for (const Amplifier_Range& range : amplifier.ranges)
        Store_Range(table.Range_Count++, range);
}

void Fill_Table_With_Own_Drive(uint32_t id)
{
    // Without ranges the count stays 1, yet the table still tells which ID was found.
    Fill_Table({.id = id, .name = "Internal TIB ", .part_number = "  hCD-TIB "});
}

Internal_Amp_Description Amplifier_In_Table()
{
    const Amplifier_Ranges& table = Amplifier_Range_Table;
    // The texts and ranges are copies, so Fill_Table can clear the table and refill it from this
    // result, as Load_Defaults does.
    Internal_Amp_Description amplifier{table.Amplifier_ID, std::string(Text_In(table.Name)),
                                       std::string(Text_In(table.Part_Number))};
    // Skips the own drive and stops after slot 3, the most that a controller's block holds. A
    // count of 3 gives slots 1 and 2.
    for (uint32_t slot = 1; slot < std::min(table.Range_Count, Max_Stored_Ranges + 1); ++slot)
        amplifier.ranges.push_back(Amp_Range(static_cast<int32_t>(slot)));
    return amplifier;
}

void Forget_Amplifier()
{
    Current_Amp_Range_Index = Tester_Drive_Range;
    I2C_Power_Switch_Present = false;
    Internal_Amp_Control_Present = false;
    Fill_Table_With_Own_Drive(Amp_ID::None);
}

/// `source` is Read_Internal_HVA_EEPROM or Load_Default_Amp_Ranges. When it has nothing, only the own drive is left.
void Build_Internal_Amplifier_Ranges(std::optional<Internal_Amp_Description> (*source)(uint32_t id))
{
    const uint32_t id = Internal_Amplifier_ID;
    // These two have no memory, so the source is not asked, whichever it is.
    if (id == Amp_ID::Older_100V || id == Amp_ID::Older_200V)
        Fill_Table(Describe_Older_Amplifier(id));
    else if (const std::optional<Internal_Amp_Description> amplifier = source(id))
        Fill_Table(Fit_To_Tester(*amplifier));
    else
        Fill_Table_With_Own_Drive(id);
}

// Both set the outputs before they make the pins outputs, so that the amplifier never engages by itself.

void Find_Power_Switch()
{
    constexpr uint8_t inputs = 0x0E;
    if (!Probe_I2C_Address(Bus_Address::Internal_Amp_Power_Switch))
        return;
    // Set before the call so that Enable_Internal_Amplifier already counts on the switch. The
    // configuration write then decides: if it fails, the switch is treated as absent.
    I2C_Power_Switch_Present = true;
    Enable_Internal_Amplifier();
    I2C_Power_Switch_Present =
        Write_I2C_Register(Bus_Address::Internal_Amp_Power_Switch, Expander::Configuration, inputs);
}

void Start_Amplifier_Control()
{
    constexpr uint8_t inputs = 0x80;
    const bool by_expander = Is_Expander_Amplifier(Internal_Amplifier_ID);
    if (!by_expander && !Is_PIC_Amplifier(Internal_Amplifier_ID))
        return;
    Internal_Amp_Control_Present = true;
    if (!Enable_Internal_Amplifier())
        Current_Amp_Range_Index = No_Amp_Range; // It may still be in the range of an earlier session.
    // With an expander the flag ends up as the result of this write; with a controller it stays
    // set even if enabling failed.
    if (by_expander)
        Internal_Amp_Control_Present =
            Write_I2C_Register(Bus_Address::Internal_Amp_Expander, Expander::Configuration, inputs);
}

void Load_Defaults()
{
    // No range stays so: the amplifier is parked or between two ranges, and the next selection must switch it.
    if (Current_Amp_Range_Index > Tester_Drive_Range)
        Select_Internal_Amp_Range(Tester_Drive_Range);
    // The older amplifiers have no memory, so the range in the table is already their factory's.
    if (Internal_Amplifier_ID == Amp_ID::Older)
        Fill_Table(Amplifier_In_Table());
    else
        Build_Internal_Amplifier_Ranges(Load_Default_Amp_Ranges);
}

bool Store_Table_In_Amplifier()
{
    if (!Internal_Amp_Control_Present || !Write_Internal_HVA_EEPROM(Amplifier_In_Table()))
        return false;
    // Reads everything back, so the table shows what the amplifier now holds. After a failed write
    // the table is left as it was.
    Load_Internal_Amplifier_Table();
    return true;
}

} // namespace

void Load_Placeholder_Amplifier_Table()
{
    // Clears both presence flags, so nothing counts as controllable while the placeholder is in
    // the table.
    Forget_Amplifier();
    Fill_Table(Describe_Placeholder_Amplifier());
}

void Load_Internal_Amplifier_Table()
{
    Forget_Amplifier();
    // Leaves only the own drive in the table, with the ID None.
    if ((!Tester_I2C_Bus_Present && !Has_Reversed_Buses()) || Family_Is(Family_110, Family_120))
        return;
    // These testers get their ranges into the table, but nothing is powered, idled or selected.
    if (Has_Reversed_Buses() && Tester_Version_Byte == 0) {
        Internal_Amplifier_ID = Read_Internal_Amplifier_ID();
        Build_Internal_Amplifier_Ranges(Read_Internal_HVA_EEPROM);
        return;
    }

    // Comes before the identification because it powers the amplifier that is about to be asked.
    Find_Power_Switch();
    Internal_Amplifier_ID = Read_Internal_Amplifier_ID();
    if (Internal_Amplifier_ID == Amp_ID::None)
        return;
    Start_Amplifier_Control();
    Idle_Internal_PIC_Amplifier();
    Build_Internal_Amplifier_Ranges(Read_Internal_HVA_EEPROM);
    // Idling may have left no range selected, so slot 0 is selected once the table is complete.
    Select_Internal_Amp_Range(0);
}

} // namespace qmb

using namespace qmb;

Amplifier_Ranges* QMB_CALL Read_Tester_Internal_Amp_Parameters()
{
    // This is the live table, not a copy: changes made through the pointer are what
    // Write_Tester_Internal_HVA_Parameters stores, and each load overwrites it in place.
    return &Amplifier_Range_Table;
}

int32_t QMB_CALL Read_Tester_Internal_HVA_Parameters(Internal_HVA_Record* record)
{
    if (record == nullptr)
        return EINVAL;
    const Amplifier_Ranges& table = Amplifier_Range_Table;
    *record = {.Amplifier_ID = table.Amplifier_ID, .Range = Amp_Range(static_cast<int32_t>(table.Range_Count - 1))};
    // The texts follow the assignment above because that one resets the whole record. Its range is
    // the last slot, which is the own drive when the count is 1.
    Copy_Text(record->Name, Text_In(table.Name));
    Copy_Text(record->Part_Number, Text_In(table.Part_Number));
    return 0;
}

uint32_t QMB_CALL Load_Tester_Internal_HVA_Defaults()
{
    Guarded(Load_Defaults);
    // The answer is 1 whatever became of the defaults.
    return 1;
}

bool QMB_CALL Write_Tester_Internal_HVA_Parameters()
{
    // False when the amplifier has no control, when its ID has no controller layout, or when a
    // write fails.
    return Guarded(false, Store_Table_In_Amplifier);
}
