/*
 * Drives the current source through one record that the host shares. The host puts a command
 * number and voltages into the record and calls the export; Run stores the command, checks bus and
 * identity, and sends the matching frames, and readings and status come back into the same record.
 * Until the calibration has been read successfully the identity says that there is no source, and
 * every other command is refused. Connecting and disconnecting the two drives uses the same
 * commands, so these calls change the record's command and may set its output voltage to 0.
 */
#include "accessories/i2c_instruments/current_source.h"

#include "QMB_USB_Driver.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/converters.h"
#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/memory_layout.h"
#include "common/export_guard.h"
#include "common/load_state.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr I2C_Address Address = Bus_Address::Current_Source;

constexpr uint32_t No_Source = 255;
/// This model has no output DAC: its second bias DAC drives the output.
constexpr uint32_t Source_Without_Output_DAC = 0xAC302502;

constexpr double Default_I_Limit_Volts = 2.1;
// This is exactly the 30001 mV limit in Defaults, and DAC_Code accepts the limit itself.
constexpr double Default_V_Limit_Volts = 30.001;

constexpr uint32_t Nominal_Words[] = {250'000'000, 0};
// One code is about 0.308 mV and code 0 stands for -10.1 V, so 10 V becomes 20100 * 1e6 / 308227,
// cut to 65211, which still fits 16 bits.
constexpr int32_t Nominal_DAC_Gain = 308'227;
constexpr int32_t Nominal_DAC_Offset = -10'100;
// These gains are nanovolts per count. Full scale, 65535 counts, reads as about 6.83 V on channel
// 1, 65.8 V on channel 2 and 20.5 V on the bias channels.
constexpr Instrument_ADC_Calibration Nominal_Channel_1{.Gain = 104'166};
constexpr Instrument_ADC_Calibration Nominal_Channel_2{.Gain = 1'004'016};
constexpr Instrument_ADC_Calibration Nominal_Bias_Channel{.Gain = 312'500};

// This gain makes one code equal one volt, for DACs and ADCs alike.
constexpr int32_t Uncalibrated_Gain = 1'000'000'000;
constexpr KVT_Current_Source_Record Defaults{
    .Identity = No_Source,
    .Words = {Nominal_Words[0], Nominal_Words[1]},
    .FBias1_Calibration = {.Limit = 10'001, .Gain = Uncalibrated_Gain},
    .FBias2_Calibration = {.Limit = 10'001, .Gain = Uncalibrated_Gain},
    .Output_Calibration = {.Limit = 10'001, .Gain = Uncalibrated_Gain},
    .I_Limit_Calibration = {.Limit = 2601, .Gain = Uncalibrated_Gain},
    .V_Limit_Calibration = {.Limit = 30'001, .Gain = Uncalibrated_Gain},
    .Other_Words = {10, 1},
    .Channel_2_Calibration = {.Gain = Uncalibrated_Gain},
    .Channel_1_Calibration = {.Gain = Uncalibrated_Gain},
    .Channel_3_Calibration = {.Gain = Uncalibrated_Gain},
    .Channel_4_Calibration = {.Gain = Uncalibrated_Gain},
    .Name = "No CS Found",
    .Revision_Text = "0000",
    .Bus_Address = Address,
    .I_Limit_Volts = Default_I_Limit_Volts,
    .V_Limit_Volts = Default_V_Limit_Volts,
};

// The host holds a pointer to this object and the DAC table below holds references into it, so it
// is assigned to in place and must not move.
KVT_Current_Source_Record Source = Defaults;
const Load_State Source_State{Source};

// ---- Memory

constexpr uint16_t Block_Offset = 4;
// The last entry of the layout, Output_Calibration, starts at 134 and takes 12 bytes, which ends
// the block at 146.
constexpr size_t Block_Size = 146;

// Reading and writing share this layout, so they cannot disagree. Its offsets count from
// Block_Offset: Words, at 6 here, is at byte 10 of the memory.
Memory_Layout Block_Layout()
{
    return {
        {0, Source.Identity},
        {6, Source.Words},
        {14, Source.FBias1_Calibration},
        {26, Source.FBias2_Calibration},
        {38, Source.I_Limit_Calibration},
        {50, Source.V_Limit_Calibration},
        {62, Source.Other_Words},
        {70, Source.Name},
        {86, Source.Revision_Text},
        {102, Source.Channel_2_Calibration},
        {110, Source.Channel_1_Calibration},
        {118, Source.Channel_3_Calibration},
        {126, Source.Channel_4_Calibration},
        {134, Source.Output_Calibration},
    };
}

bool Has_Output_DAC()
{
    return Source.Identity != Source_Without_Output_DAC;
}

Error::Code Read_Calibration()
{
    if (!Probe_I2C_Address(Address))
        return Record_Error(Error::Current_Source_Not_Attached);
    const I2C_Accessory_Reply reply = Read_I2C_Accessory(Memory_Query(Address, Block_Size, Block_Offset));
    // The record is untouched up to here, so a failed read leaves its former contents in place.
    if (reply.error != Error::None)
        return reply.error;

    Unpack(Block_Layout(), reply.data);
    Source.Bus_Address = Address;
    // The identity must be unpacked before this test. The copy shows the host the calibration that
    // really applies to the output, and a later Write_Calibration stores it as well.
    if (!Has_Output_DAC())
        Source.Output_Calibration = Source.FBias2_Calibration;
    return Error::None;
}

Error::Code Write_Calibration()
{
    // The commands that store nominal values also end here, so the record then names the plain
    // write. Running it again repeats the write without setting nominal values anew.
    Source.Command = KVT_CS_Write_Calibration;
    if (!Probe_I2C_Address(Address))
        return Record_Error(Error::Current_Source_Not_Attached);
    return Write_I2C_Accessory(Address, Block_Offset, Pack(Block_Layout(), Block_Size));
}

// Limit is left alone, so the permitted voltage range stays as it was read or as the host set it.
void Make_Nominal(Instrument_DAC_Calibration& calibration)
{
    calibration.Gain = Nominal_DAC_Gain;
    calibration.Offset = Nominal_DAC_Offset;
}

// ---- Converters

/// The controller has one command for each chip, and passes its arguments on.
enum Chip : uint8_t { Limit_DACs = 0xC1, Bias_DACs = 0xC4, First_ADC = 0xC7, Second_ADC = 0xCA, Output_DAC = 0xCD };

Error::Code Tell(Chip chip, const Chip_Message& message)
{
    return Write_I2C_Accessory({Address, chip, message});
}

// The references are followed when Set runs, so it uses the voltage and calibration that the
// record holds at that moment.
struct DAC {
    Chip chip;
    DAC_Chip::Channel channel;
    const double& volts;
    const Instrument_DAC_Calibration& calibration;
    Error::Code out_of_range;
};

constexpr DAC V_Limit{Limit_DACs, DAC_Chip::A, Source.V_Limit_Volts, Source.V_Limit_Calibration,
                      Error::Current_Source_V_Limit};
constexpr DAC I_Limit{Limit_DACs, DAC_Chip::B, Source.I_Limit_Volts, Source.I_Limit_Calibration,
                      Error::Current_Source_I_Limit};
constexpr DAC FBias1{Bias_DACs, DAC_Chip::A, Source.FBias1_Volts, Source.FBias1_Calibration,
                     Error::Current_Source_FBias_1};
constexpr DAC FBias2{Bias_DACs, DAC_Chip::B, Source.FBias2_Volts, Source.FBias2_Calibration,
                     Error::Current_Source_FBias_2};
constexpr DAC Output{Output_DAC, DAC_Chip::A, Source.Output_Volts, Source.Output_Calibration, DAC_Out_Of_Range};

Error::Code Set(const DAC& dac)
{
    // A negative code would open a limit wide.
    const DAC_Coding coding = dac.chip == Limit_DACs ? DAC_Coding::Unsigned : DAC_Coding::Either_Sign;
    // Without a code nothing is sent and the DAC keeps its former voltage. A calibration with a
    // gain of 0 is reported with the same out-of-range error as a voltage beyond the limit.
    const auto code = DAC_Code(dac.volts, dac.calibration, coding);
    return code ? Tell(dac.chip, DAC_Chip::Set(dac.channel, *code)) : dac.out_of_range;
}

Error::Code Set_Output()
{
    if (Has_Output_DAC())
        return Set(Output);
    // From here the command and FBias2_Volts in the record change too, so the host sees a second
    // bias setting in place of the output command.
    Source.Command = KVT_CS_Set_FBias2;
    Source.FBias2_Volts = Source.Output_Volts;
    return Set(FBias2);
}

// ---- Questions. The controller knows each by the number under which the host asks it.

I2C_Accessory_Reply Ask(size_t reply_length)
{
    // The number sent is the one in the record, so Run must have stored it first. The frame is
    // just two bytes after the address: the length 3 and the command.
    return Read_I2C_Accessory(
        {.address = Address, .command = Source.Command, .data_length = reply_length, .frame_length = 3});
}

// length counts data bytes, while word and byte are offsets into the raw reply, which is four
// bytes longer.
struct Status_Format {
    size_t length;
    size_t word;
    size_t byte;
};

constexpr Status_Format Short_Status{.length = 3, .word = 1, .byte = 3};
constexpr Status_Format Full_Status{.length = 5, .word = 2, .byte = 4};

Error::Code Read_Status(const Status_Format& format)
{
    const I2C_Accessory_Reply reply = Ask(format.length);
    // After an error the record keeps the status of an earlier read, so a caller must look at the
    // error before relying on it.
    if (reply.error == Error::None)
        Unpack({{format.word, Source.Status_Word}, {format.byte, Source.Status}}, reply.raw);
    return reply.error;
}

struct Channel {
    double& volts;
    const Instrument_ADC_Calibration& calibration;
};

Error::Code Read_Channels(Channel first, Channel second)
{
    constexpr size_t reply_length = 5;
    constexpr size_t first_counts = 1;
    constexpr size_t second_counts = 3;

    const I2C_Accessory_Reply reply = Ask(reply_length);
    if (reply.error != Error::None)
        return reply.error;
    // The counts are unsigned and arrive high byte first. Both voltages are updated or, after an
    // error, neither.
    first.volts = ADC_Volts(Load_BE<uint16_t>(reply.raw, first_counts), first.calibration);
    second.volts = ADC_Volts(Load_BE<uint16_t>(reply.raw, second_counts), second.calibration);
    return Error::None;
}

// ---- Commands

Error::Code Run(uint8_t command)
{
    // Stored before any check, because Ask sends it from the record; a refused command therefore
    // remains there too.
    Source.Command = command;
    if (!Tester_I2C_Bus_Present)
        return Error::No_I2C_Bus;
    // Reading the calibration is let through because it is what replaces No_Source with a real
    // identity.
    if (Source.Identity == No_Source && command != KVT_CS_Read_Calibration)
        return Error::Current_Source_Not_Attached;

    switch (command) {
    case KVT_CS_Set_I_Limit:
        return Set(I_Limit);
    case KVT_CS_Set_V_Limit:
        return Set(V_Limit);
    case KVT_CS_Set_FBias1:
        return Set(FBias1);
    case KVT_CS_Set_FBias2:
        return Set(FBias2);
    case KVT_CS_Set_Output:
        return Set_Output();

    case KVT_CS_Set_Up_Bias_DACs:
        return Tell(Bias_DACs, DAC_Chip::Set_Up());
    case KVT_CS_Set_Up_Limit_DACs:
        return Tell(Limit_DACs, DAC_Chip::Set_Up());
    case KVT_CS_Set_Up_Output_DAC:
        // Having no output DAC to set up counts as success, so callers can run the same sequence
        // on each model.
        return Has_Output_DAC() ? Tell(Output_DAC, DAC_Chip::Set_Up()) : Error::None;
    case KVT_CS_Set_Up_First_ADC:
        return Tell(First_ADC, ADC_Chip::Set_Up());
    case KVT_CS_Set_Up_Second_ADC:
        return Tell(Second_ADC, ADC_Chip::Set_Up());

    case KVT_CS_Send_C0:
    case KVT_CS_Send_C3:
    case KVT_CS_Send_CC:
        // One call serves all three because Ask sends whichever command number was stored above.
        return Read_Status(Short_Status);
    case KVT_CS_Read_Status:
        return Read_Status(Full_Status);
    case KVT_CS_Read_Channels_1_2:
        return Read_Channels({Source.Channel_Volts[0], Source.Channel_1_Calibration},
                             {Source.Channel_Volts[1], Source.Channel_2_Calibration});
    case KVT_CS_Read_Channels_3_4:
        return Read_Channels({Source.Channel_Volts[2], Source.Channel_3_Calibration},
                             {Source.Channel_Volts[3], Source.Channel_4_Calibration});

    case KVT_CS_Read_Calibration:
        return Read_Calibration();
    case KVT_CS_Write_Calibration:
        return Write_Calibration();
    case KVT_CS_Store_Nominal_ADC_Calibration:
        // The nominal values go into the record first and then the whole block is written, so any
        // other calibration that the host has changed in the record is stored along with them.
        Source.Channel_1_Calibration = Nominal_Channel_1;
        Source.Channel_2_Calibration = Nominal_Channel_2;
        return Write_Calibration();
    case KVT_CS_Store_Nominal_Words:
        std::ranges::copy(Nominal_Words, Source.Words);
        return Write_Calibration();
    case KVT_CS_Store_Nominal_Bias_Calibration:
        Make_Nominal(Source.FBias1_Calibration);
        Make_Nominal(Source.FBias2_Calibration);
        Source.Channel_3_Calibration = Nominal_Bias_Channel;
        Source.Channel_4_Calibration = Nominal_Bias_Channel;
        return Write_Calibration();
    case KVT_CS_Store_Nominal_Output_Calibration:
        Make_Nominal(Source.Output_Calibration);
        return Write_Calibration();

    default:
        return Error::Current_Source_Invalid_Command;
    }
}

// ---- Drives

struct Drive {
    uint8_t command;
    uint8_t disconnected_bit;
    /// The internal drive carries the output DAC's voltage, which must be 0 while its relay moves.
    bool follows_output;

    // A set bit means disconnected. A status of 0x80 says that the external drive is off and the
    // internal one connected. The answer is as old as the last status read, since switching a
    // relay does not update the record.
    [[nodiscard]] bool Is_Connected() const { return (Source.Status & disconnected_bit) == 0; }
};

constexpr Drive External_Drive{.command = 0xC5, .disconnected_bit = 0x80, .follows_output = false};
constexpr Drive Internal_Drive{.command = 0xCB, .disconnected_bit = 0x08, .follows_output = true};

Error::Code Quieten(const Drive& drive)
{
    if (!drive.follows_output)
        return Error::None;
    // The voltage in the record is overwritten as well, so after the relay has moved the host must
    // set the output again.
    Source.Output_Volts = 0.0;
    return Run(KVT_CS_Set_Output);
}

/// `on` goes out as the host gave it.
Error::Code Switch(const Drive& drive, uint8_t on)
{
    return Write_I2C_Accessory({Address, drive.command, {on}});
}

// The list at the end is evaluated in full and from left to right: the output goes to 0 before the
// relay opens, and the relay is told to open even if zeroing failed.
Error::Code Disconnect(const Drive& drive)
{
    const Error::Code status = Run(KVT_CS_Read_Status);
    // With these two errors no frame could reach a source, so there is no relay to open.
    if (status == Error::No_I2C_Bus || status == Error::Current_Source_Not_Attached)
        return status;
    if (status == Error::None && !drive.Is_Connected())
        return Error::None;
    // A drive whose state cannot be read may be connected. An output that cannot be zeroed is all the more reason
    // to open the relay.
    return First_Failure({status, Quieten(drive), Switch(drive, 0)});
}

Error::Code Connect(const Drive& drive, const Drive& other, uint8_t on)
{
    // The other drive is opened before this one closes, so that the two are not connected
    // together. If the status cannot be read or the other drive cannot be opened, nothing is
    // connected.
    const Error::Code error = Run_Until_Failure([] { return Run(KVT_CS_Read_Status); },
                                                [&] { return other.Is_Connected() ? Disconnect(other) : Error::None; });
    // A drive that is already connected is left as it is, and its output voltage is not zeroed.
    if (error != Error::None || drive.Is_Connected())
        return error;
    // Unlike in Disconnect, a failed zeroing stops here: closing the relay on an unknown voltage
    // is worse than leaving it open.
    return Run_Until_Failure([&] { return Quieten(drive); }, [&] { return Switch(drive, on); });
}

int32_t Set_Drive(const Drive& drive, const Drive& other, uint8_t on)
{
    return Guarded(Error::Operating_System, [&] { return on != 0 ? Connect(drive, other, on) : Disconnect(drive); });
}

} // namespace

void Identify_KVT_Current_Source()
{
    // Starting from Defaults means that a failed read leaves No_Source and the name "No CS Found"
    // instead of the data of a source identified earlier.
    Source = Defaults;
    Run(KVT_CS_Read_Calibration);
}

void Reset_KVT_Current_Source()
{
    if (Source.Identity == No_Source)
        return;
    // Both relays are told to open before the DACs are set up again, so the drives are off while
    // the voltages change.
    Disconnect(Internal_Drive);
    Disconnect(External_Drive);

    Source.FBias1_Volts = 0.0;
    Source.FBias2_Volts = 0.0;
    Source.Output_Volts = 0.0;
    Source.I_Limit_Volts = Default_I_Limit_Volts;
    Source.V_Limit_Volts = Default_V_Limit_Volts;
    // The voltages above must be in the record first, since these commands read them from there.
    // Each chip is set up before its values are sent. Results are ignored, so one failure does not
    // keep the remaining chips from being reset.
    for (const auto command : {KVT_CS_Set_Up_Bias_DACs, KVT_CS_Set_FBias1, KVT_CS_Set_FBias2, KVT_CS_Set_Up_Output_DAC,
                               KVT_CS_Set_Output, KVT_CS_Set_Up_Limit_DACs, KVT_CS_Set_I_Limit, KVT_CS_Set_V_Limit,
                               KVT_CS_Set_Up_First_ADC, KVT_CS_Set_Up_Second_ADC})
        Run(command);
}

} // namespace qmb

using namespace qmb;

KVT_Current_Source_Record* QMB_CALL Get_KVT_Current_Source()
{
    // This is the live record and not a copy: what the host writes to it takes effect with the
    // next command.
    return &Source;
}

int32_t QMB_CALL KVT_Current_Source()
{
    // The host should store the command before each call, since running one can leave another
    // number in the record, as Set_Output does on a source without an output DAC.
    return Guarded(Error::Operating_System, [] { return Run(Source.Command); });
}

int32_t QMB_CALL KVT_Current_Source_Connect_External_Drive(uint8_t on)
{
    return Set_Drive(External_Drive, Internal_Drive, on);
}

int32_t QMB_CALL KVT_Current_Source_Connect_Internal_Drive(uint8_t on)
{
    // A successful change of this relay leaves the output at 0 V, whichever way it moved.
    return Set_Drive(Internal_Drive, External_Drive, on);
}
