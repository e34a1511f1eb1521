#include "accessories/amplifiers/internal_amplifier.h"

#include <array>
#include <optional>

#include "accessories/amplifiers/amplifier_ids.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "common/export_guard.h"
#include "common/host_options.h"
#include "platform/host.h"
#include "tester/models.h"

namespace qmb {
namespace {

// ---- The controller

enum Setting : uint8_t { Supply = 0xC0, Gain_Step = 0xC1, State = 0xC2, Polarity = 0xC3, Task_Mode = 0xCA };
enum Action : uint8_t { Report_Status = 0xC5, Engage = 0xC6, Power_On = 0xC7 };
enum Path_State : uint8_t { Open = 0, Own_Drive = 1, Amplified = 2, Parked = 3 };
enum Task_Mode_Value : uint8_t { Task_Begins = 0, Task_Ends = 0xA5 };

/// The supply of a 500 V amplifier, in tens of volts.
constexpr uint8_t Low_Supply = 20;
constexpr uint8_t High_Supply = 50;

struct Controller_Reply {
    std::array<uint8_t, 8> bytes{};

    [[nodiscard]] uint8_t Short_Status() const { return bytes[2]; }
    [[nodiscard]] uint8_t Fault_Byte() const { return bytes[4]; }
    [[nodiscard]] uint8_t Long_Status() const { return bytes[5]; }
};

// The interlock: an alarm bit, and the bit above it that overrides the alarm in a status.
constexpr uint8_t Interlock_Alarm = 0x10;
constexpr uint8_t Sequenced_Interlock_Alarm = 0x40;
constexpr uint8_t Switch_Fault_1 = 0x10;
constexpr uint8_t Switch_Fault_2 = 0x20;

/// Their reply to Engage shows the interlock in its short status.
constexpr ID_Range Engage_Interlock_Group[] = {
    {0xA0000306, 0xA0000309}, {0xA0001006, 0xA0001009}, {0xA0002006, 0xA000200B},
    {0xA0642000, 0xA0642004}, {0xA1000306, 0xA1000309}, {0xA1001006, 0xA100100B},
    {0xA1002006, 0xA100200B}, {0xA2001006, 0xA200100B}, {0xA2002006, 0xA200200B}};
/// Their reply to Report_Status shows it in its short status,
constexpr ID_Range Short_Status_Group[] = {
    {0xA0000306, 0xA0000309}, {0xA0001006, 0xA0001009}, {0xA0002006, 0xA000200B},
    {0xA0642000, 0xA0642002}, {0xA1000306, 0xA1000309}, {0xA1001006, 0xA100100B},
    {0xA1002006, 0xA100200B}, {0xA2001006, 0xA2001009}, {0xA2002006, 0xA200200B}};
/// and theirs in the long one.
constexpr ID_Range Long_Status_Group[] = {{0xA0642003, 0xA0642004}};
constexpr ID_Range Task_Mode_Group[] = {{0xA0005003, 0xA0005004}, {0xA1005003, 0xA1005004}};

/// How each kind of amplifier selects ranges 1 to 3.
struct Range_Codes {
    uint8_t sequenced_step;
    uint8_t step;
    uint8_t expander_output;
};
constexpr std::array<Range_Codes, 3> Codes_By_Range{{{0, 5, 0xBB}, {20, 10, 0xBD}, {50, 20, 0xBF}}};

constexpr auto Relay_Time = 500ms;
constexpr auto Supply_Time = 1000ms;
constexpr auto Task_Supply_Time = 6000ms;

bool Set(Setting setting, uint8_t value)
{
    return Send_I2C_Accessory_Command({Bus_Address::Internal_Amp_Controller, setting, {value}});
}

/// Nothing when a transfer failed; Last_Driver_Error says which.
std::optional<Controller_Reply> Ask(Action action)
{
    Controller_Reply reply;
    if (!Send_I2C_Accessory_Command({Bus_Address::Internal_Amp_Controller, action, {}}) ||
        !Read_I2C_Bytes(Bus_Address::Internal_Amp_Controller, reply.bytes))
        return {};
    return reply;
}

/// The first revision's polarity relay is wired the other way round.
bool Set_Polarity(bool amplified)
{
    return Set(Polarity, amplified == (Revision_Of(Internal_Amplifier_ID) == 0));
}

/// Hands `done` on, after the wait if it is true.
bool Settle(bool done, std::chrono::milliseconds duration)
{
    if (done)
        platform::Sleep(duration);
    return done;
}

// ---- Power

bool Set_Power_Switch(bool disengaged)
{
    return Write_I2C_Register(Bus_Address::Internal_Amp_Power_Switch, Expander::Output, disengaged);
}

bool Power_On_Expander_Amplifier()
{
    constexpr uint8_t gain_pins = 0x0F;
    constexpr uint8_t disengaged = 0x40;
    constexpr I2C_Address expander = Bus_Address::Internal_Amp_Expander;

    const std::optional<uint8_t> pins = Read_I2C_Register(expander, Expander::Input);
    if (!pins || !Write_I2C_Register(expander, Expander::Output, (*pins & gain_pins) | disengaged))
        return false;
    Read_I2C_Register(expander, Expander::Input);
    return true;
}

bool Power_On_Internal_Amplifier()
{
    if (!Tester_I2C_Bus_Present)
        return false;
    if (I2C_Power_Switch_Present) {
        if (!Set_Power_Switch(true))
            return false;
        Read_I2C_Register(Bus_Address::Internal_Amp_Power_Switch, Expander::Input);
        platform::Sleep(Relay_Time);
    }
    if (!Internal_Amp_Control_Present)
        return true;
    const bool by_expander = Is_Expander_Amplifier(Internal_Amplifier_ID);
    return Settle(by_expander ? Power_On_Expander_Amplifier() : Ask(Power_On).has_value(), Supply_Time);
}

bool Engage_Internal_Amplifier()
{
    if (I2C_Power_Switch_Present)
        return Settle(Set_Power_Switch(false), Supply_Time);
    if (!Internal_Amp_Control_Present)
        return Internal_Amplifier_ID == Amp_ID::Older;

    const std::optional<Controller_Reply> reply = Ask(Engage);
    if (!reply)
        return false;
    if ((Amplifier_Is_In(Engage_Interlock_Group) && (reply->Short_Status() & Interlock_Alarm) != 0) ||
        (Amplifier_Is_In(Sequenced_PIC_Group) && (reply->Long_Status() & Sequenced_Interlock_Alarm) != 0)) {
        Record_Error(Error::Interlock_Open);
        return false;
    }
    platform::Sleep(Supply_Time);
    return true;
}

// ---- Ranges

bool Switch_To_Own_Drive()
{
    if (Amplifier_Is_In(Sequenced_PIC_Group))
        return Set(State, Open) && Power_On_Internal_Amplifier() && Set(State, Own_Drive) && Set_Polarity(false);
    if (Amplifier_Is_In(Stepped_PIC_Group) || Is_Expander_Amplifier(Internal_Amplifier_ID))
        return Power_On_Internal_Amplifier();
    return Internal_Amplifier_ID == Amp_ID::None || Enable_Internal_Amplifier();
}

/// The amplifier engages on its low supply; only then is the supply raised for the highest range.
bool Switch_Sequenced_Amplifier(const Range_Codes& codes)
{
    if (!(Set(State, Open) && Set(Gain_Step, codes.sequenced_step) && Set(Supply, Low_Supply) && Set_Polarity(true) &&
          Engage_Internal_Amplifier()))
        return false;
    if (codes.sequenced_step == High_Supply && !Settle(Set(Supply, High_Supply), Supply_Time))
        return false;
    return Set(State, Amplified);
}

bool Switch_Internal_Amp_Range(int32_t index)
{
    if (index == 0)
        return Switch_To_Own_Drive();

    const Range_Codes& codes = Codes_By_Range.at(index - 1);
    if (Amplifier_Is_In(Sequenced_PIC_Group))
        return Switch_Sequenced_Amplifier(codes);
    if (Amplifier_Is_In(Stepped_PIC_Group))
        return Set(Gain_Step, codes.step) && Engage_Internal_Amplifier();
    if (Is_Expander_Amplifier(Internal_Amplifier_ID))
        return Settle(Write_I2C_Register(Bus_Address::Internal_Amp_Expander, Expander::Output, codes.expander_output),
                      Relay_Time);
    return Engage_Internal_Amplifier();
}

bool Needs_Task_Mode(int32_t amplifier_mode)
{
    return Host_Options.PIC_Bypass == 0 && amplifier_mode == Internal_Amplifier_Mode &&
           Amplifier_Is_In(Task_Mode_Group);
}

bool Alarm_Stands(uint8_t status, uint8_t alarm)
{
    return (status & (alarm | alarm << 1)) == alarm;
}

} // namespace

bool Enable_Internal_Amplifier()
{
    if (I2C_Power_Switch_Present || Internal_Amp_Control_Present)
        return Power_On_Internal_Amplifier();
    return Internal_Amplifier_ID == Amp_ID::Older;
}

Error::Code Select_Internal_Amp_Range(int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= Amplifier_Range_Table.Range_Count)
        return Error::Amplifier_Range_Invalid;
    if (index == Current_Amp_Range_Index)
        return Error::None;
    if (Host_Options.PIC_Bypass != 0 && Amplifier_Is_In(Sequenced_PIC_Group))
        index = 1;

    // A switch that breaks off leaves the amplifier between two ranges.
    Current_Amp_Range_Index = No_Amp_Range;
    if (!Switch_Internal_Amp_Range(index))
        return Error::Amplifier_Range_Not_Set;
    Current_Amp_Range_Index = index;
    return Error::None;
}

void Idle_Internal_PIC_Amplifier()
{
    if (Host_Options.PIC_Bypass != 0 || !Has_500V_PIC_Amplifier())
        return;
    // A host that stopped in the middle of a task may have left it in its task mode, which only this ends.
    if (Amplifier_Is_In(Task_Mode_Group))
        Set(Task_Mode, Task_Ends);
    Set(State, Parked);
    Set_Polarity(true);
    Current_Amp_Range_Index = No_Amp_Range;
}

Error::Code Begin_Internal_PIC_Amp_Task(int32_t amplifier_mode)
{
    if (Needs_Task_Mode(amplifier_mode) && !Settle(Set(Task_Mode, Task_Begins), Task_Supply_Time))
        return Error::I2C_Write;
    return Error::None;
}

void End_Internal_PIC_Amp_Task(int32_t amplifier_mode)
{
    if (Needs_Task_Mode(amplifier_mode))
        Set(Task_Mode, Task_Ends);
}

Internal_Amp_Status Read_Internal_Amp_Status()
{
    if (!Internal_Amp_Control_Present || !Is_PIC_Amplifier(Internal_Amplifier_ID))
        return {};
    const std::optional<Controller_Reply> reply = Ask(Report_Status);
    if (!reply)
        return {.transfer_error = static_cast<Error::Code>(Last_Driver_Error)};

    if (Amplifier_Is_In(Short_Status_Group))
        return {.interlock_open = Alarm_Stands(reply->Short_Status(), Interlock_Alarm)};
    if (Amplifier_Is_In(Long_Status_Group))
        return {.interlock_open = Alarm_Stands(reply->Long_Status(), Interlock_Alarm)};
    if (!Amplifier_Is_In(Sequenced_PIC_Group))
        return {};
    return {.interlock_open = Alarm_Stands(reply->Long_Status(), Sequenced_Interlock_Alarm),
            .fault = reply->Fault_Byte() == Switch_Fault_1   ? Error::Internal_HVI_Fault_1
                     : reply->Fault_Byte() == Switch_Fault_2 ? Error::Internal_HVI_Fault_2
                                                             : Error::None};
}

} // namespace qmb

uint32_t QMB_CALL Set_Internal_Amp_Level(int32_t range_index)
{
    using namespace qmb;
    return Guarded(Error::Amplifier_Range_Not_Set, [&] { return Select_Internal_Amp_Range(range_index); });
}
