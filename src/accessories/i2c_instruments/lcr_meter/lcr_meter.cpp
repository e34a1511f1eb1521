/*
 * Runs the host's commands to the meter. The host writes a command code and its inputs into the
 * one shared record, Run looks the code up in two tables, and the function found there works on
 * that same record and leaves its results in it. A reset has to come before the commands of the
 * second table, since it identifies the meter; it also loads the calibration that sweeping and
 * automatic ranging need. The library's own calls that reach the meter go through Run as well, and
 * so meet the same checks as the host's.
 */
#include "accessories/i2c_instruments/lcr_meter/lcr_meter.h"

#include <algorithm>

#include "QMB_USB_Driver.h"
#include "accessories/amplifiers/amp_interface.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/bridge.h"
#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/identity.h"
#include "accessories/i2c_instruments/lcr_meter/controller.h"
#include "accessories/i2c_instruments/lcr_meter/counter.h"
#include "accessories/i2c_instruments/lcr_meter/impedance_converter.h"
#include "accessories/i2c_instruments/lcr_meter/outputs.h"
#include "accessories/i2c_instruments/lcr_meter/record.h"
#include "accessories/i2c_instruments/lcr_meter/sweep.h"
#include "common/export_guard.h"
#include "tester/models.h"

namespace qmb::lcr {
namespace {

constexpr uint8_t Vout2_EnaB_Flag = 0x01;

// ---- Reset

Error::Code Identify()
{
    const I2C_Accessory_Reply status = Read_I2C_Accessory(Identity_Query(Bus_Address::LCR_Meter));
    if (status.error != Error::None)
        return status.error;
    if (!Take_Status(Meter, status.raw, Model))
        return Error::LCR_Not_Responding;
    // After a reset the field holds the status byte of the identity reply, until a sweep puts the
    // result of its own check there.
    Meter.Sweep_Check = status.raw[Status_Reply::Status];
    return Error::None;
}

/// When the memory cannot be read, the defaults stay: with them the outputs take 0 V and nothing else.
Error::Code Read_Calibration()
{
    const I2C_Accessory_Reply memory = Read_I2C_Accessory(Memory_Query(Bus_Address::LCR_Meter, Bridge::Memory_Size));
    Write_Amp_Interface_Control(1);
    if (memory.error == Error::None)
        Load_Calibration(memory.data);
    return memory.error;
}

/// A meter that has no calibration yet cannot be told 0 V, but must be of use to the host that is to calibrate it.
Error::Code Unless_Uncalibrated(Error::Code error)
{
    return error == DAC_Out_Of_Range ? Error::None : error;
}

Error::Code Zero_Outputs()
{
    Meter.Vout1_Volts = 0.0;
    Meter.Vout2_Volts = 0.0;
    // Both calls are elements of a braced list, so Vout2 is set even when Vout1 has failed.
    return First_Failure({Unless_Uncalibrated(Set_Vout1()), Unless_Uncalibrated(Set_Vout2())});
}

Error::Code Set_Up_Measuring()
{
    // The steps are passed as functions, not as results, so that none after a failing one touches
    // the meter.
    const Error::Code error = Run_Until_Failure(
        [] { return Send(KVT_5521_Reset); }, Set_Up_Relays, [] { return Select_Path(Path::Reference); },
        [] { return Select_Clock(Clock::At_Reset); }, [] { return Send(KVT_5521_Send_C4, {0}); },
        [] {
            Meter.Range_Index = 0;
            return Select_Range(0);
        });
    // The rest of the reset is not run then, but the outputs must still come to rest, and the sample be no longer
    // excited by a pass that was left running.
    if (error != Error::None) {
        // The codes of these three are dropped, so that the caller gets the failure that stopped
        // the set-up.
        Zero_Outputs();
        Release_Relays();
        Power_Down();
    }
    return error;
}

Error::Code Bring_To_Rest()
{
    // These are calls, not functions to be called later: all are made, in this order, whatever the
    // earlier ones return. The DAC is set up before the outputs are zeroed through it.
    return First_Failure({
        Set_Switch(Switch::C5, true),
        Set_Switch(Switch::C6, true),
        Set_Up_DAC(1),
        Zero_Outputs(),
        Set_Up_ADC(),
        Set_Switch(Switch::C7, false),
        Reset_Converter(),
        Power_Down(),
        Set_Sweep_Relay(false),
    });
}

Error::Code Reset()
{
    // The defaults go in before the meter is asked for, so that after a failed identification the
    // record does not still show the calibration of an earlier one.
    Set_Defaults();
    if (const Error::Code error = Identify(); error != Error::None)
        return error;
    // A meter whose calibration cannot be read is still found, and is brought to rest all the same. A later step that
    // fails gives its own code; the read's error is given when all else works.
    const Error::Code calibration = Read_Calibration();
    // The calibration has to be loaded by now, because Bring_To_Rest turns 0 V into DAC codes with
    // it. When Set_Up_Measuring fails, Bring_To_Rest is skipped, as the former has then zeroed the
    // outputs itself.
    return First_Failure({Run_Until_Failure(Set_Up_Measuring, Bring_To_Rest), calibration});
}

// ---- Commands

/// Where the host puts the inputs that have no field.
uint8_t Input(size_t index = 0)
{
    return Meter.Transfer_Area[index];
}

// The functions take no arguments, so an entry that needs inputs wraps its call in a lambda that
// reads them from the record.
struct Command {
    KVT_5521_LCR_Command code;
    Error::Code (*run)();
};

// Run searches this table first and asks for no identified meter, which is what lets a reset be
// the first command.
constexpr Command Commands_For_Any_Meter[] = {
    {KVT_5521_Reset, Reset},
    {KVT_5521_Read_Status, Read_Status},
    {KVT_5521_Write_Calibration, Write_Calibration},
    {KVT_5521_Select_Path, [] { return Select_Path(Input() != 0 ? Path::Reference : Path::Sample); }},
    {KVT_5521_Select_Range, [] { return Select_Range(Input()); }},
    {KVT_5521_Select_Clock, [] { return Select_Clock(Clock{Input()}); }},
    {KVT_5521_Set_Sweep_Relay, [] { return Set_Sweep_Relay(Input() != 0); }},
    {KVT_5521_Send_C4, [] { return Send(KVT_5521_Send_C4, {Input()}); }},
    {KVT_5521_Send_D1, [] { return Send(KVT_5521_Send_D1); }},
    {KVT_5521_Send_EB, [] { return Send(KVT_5521_Send_EB); }},
    {KVT_5521_Set_Up_Counter,
     [] {
         return Send(KVT_5521_Set_Up_Counter, {Input(0), Input(1), Input(2), Input(3), Input(4)});
     }},
    {KVT_5521_Measure_Frequency, Measure_Frequency},
    {KVT_5521_Clear_Switch_C5, [] { return Set_Switch(Switch::C5, false); }},
    {KVT_5521_Clear_Switch_C6, [] { return Set_Switch(Switch::C6, false); }},
    {KVT_5521_Clear_Switch_C7, [] { return Set_Switch(Switch::C7, false); }},
    {KVT_5521_Set_Switch_C5, [] { return Set_Switch(Switch::C5, true); }},
    {KVT_5521_Set_Switch_C6, [] { return Set_Switch(Switch::C6, true); }},
    {KVT_5521_Set_Switch_C7, [] { return Set_Switch(Switch::C7, true); }},
    {KVT_5521_Set_Up_DAC, [] { return Set_Up_DAC(Input(4)); }},
    {KVT_5521_Set_Vout1, Set_Vout1},
    {KVT_5521_Set_Vout2, Set_Vout2},
    {KVT_5521_Pulse, Pulse},
    {KVT_5521_Set_Up_ADC, Set_Up_ADC},
    {KVT_5521_Read_ADC, Read_ADC},
};

// A code that stood in both tables would be run from the other one, without the check for an
// identified meter.
constexpr Command Commands_For_Identified_Meter[] = {
    {KVT_5521_Local_Write, Write_Staged},
    {KVT_5521_Local_Read, Read_Staged},
    {KVT_5521_Reset_Converter, Reset_Converter},
    {KVT_5521_Release_Converter, Release_Converter},
    {KVT_5521_Standby, Standby},
    {KVT_5521_Program_Sweep, Program_Sweep},
    {KVT_5521_Excite, Excite},
    {KVT_5521_Start_Pass, Start_Pass},
    {KVT_5521_Read_Converter_Status, Read_Converter_Status},
    {KVT_5521_Read_Point, Read_Point},
    {KVT_5521_Next_Point, Next_Point},
    {KVT_5521_Repeat_Point, Repeat_Point},
    {KVT_5521_Power_Down, Power_Down},
    {KVT_5521_Read_Temperature, Read_Temperature},
    {KVT_5521_Sweep_Pass, Run_Pass},
    {KVT_5521_Auto_Range, Select_Range_Automatically},
    {KVT_5521_Sweep, Sweep},
};

const Command* Find(std::span<const Command> commands, int32_t code)
{
    const auto found = std::ranges::find(commands, code, &Command::code);
    return found != commands.end() ? &*found : nullptr;
}

Error::Code Run(int32_t code)
{
    // Stored also when the library itself is the caller, so the record names the last command
    // asked for, even one that is refused below.
    Meter.Command = code;
    if (!Tester_I2C_Bus_Present)
        return Error::No_I2C_Bus;
    if (const Command* command = Find(Commands_For_Any_Meter, code))
        return command->run();
    // Asked before the second lookup, so without a meter even an unknown code gives
    // LCR_Not_Responding here and not LCR_Invalid_Command.
    if (!Is_Identified())
        return Error::LCR_Not_Responding;
    const Command* command = Find(Commands_For_Identified_Meter, code);
    if (command == nullptr)
        return Error::LCR_Invalid_Command;
    // These scale their readings by the reference impedances. Everything else works without the calibration.
    const bool scaled = code == KVT_5521_Auto_Range || code == KVT_5521_Sweep;
    return scaled && !Is_Calibrated() ? Error::LCR_Not_Responding : command->run();
}

Error::Code Read_Vout2_EnaB(uint32_t* flag)
{
    // Read_Status is open to any meter, so without this test the query would go out on the bus
    // with no meter identified.
    if (Meter.Model != Model)
        return Error::LCR_Not_Responding;
    const Error::Code error = Run(KVT_5521_Read_Status);
    // On failure the caller's flag keeps its value. A null pointer is accepted, and the status is
    // then left in the record only. The mask is bit 0, so a flags byte of 0x05 gives 1 and 0x04
    // gives 0.
    if (error == Error::None && flag != nullptr)
        *flag = Meter.Transfer_Area[Status_Reply::Flags] & Vout2_EnaB_Flag;
    return error;
}

} // namespace
} // namespace qmb::lcr

namespace qmb {

void Reset_KVT_5521_LCR()
{
    lcr::Run(KVT_5521_Reset);
}

std::optional<double> LCR_Vout2_Volts()
{
    return lcr::Meter.Model == lcr::Model ? std::optional{lcr::Meter.Vout2_Volts} : std::nullopt;
}

Error::Code Set_LCR_Vout2_Volts(double volts)
{
    // Stored before the command runs and not taken back if it fails, so LCR_Vout2_Volts gives what
    // was asked for, not what the output is known to carry.
    lcr::Meter.Vout2_Volts = volts;
    return lcr::Run(KVT_5521_Set_Vout2);
}

} // namespace qmb

using namespace qmb;

KVT_5521_LCR_Record* QMB_CALL Get_KVT_5521_LCR()
{
    // The host works on the library's own record, not on a copy. The pointer outlives a reset,
    // because Set_Defaults fills the record in place.
    return &lcr::Meter;
}

int32_t QMB_CALL KVT_5521_LCR()
{
    // Calls such as Set_LCR_Vout2_Volts overwrite Command too, so the host has to write it before
    // each call and cannot count on the code of its last one.
    return Guarded(Error::Operating_System, [] { return lcr::Run(lcr::Meter.Command); });
}

int32_t QMB_CALL KVT_5521_LCR_Get_Vout2_EnaB_Status(uint32_t* flag)
{
    return Guarded(Error::Operating_System, [&] { return lcr::Read_Vout2_EnaB(flag); });
}
