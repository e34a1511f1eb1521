/*
 * Drives the signal generator through its controller: switches by direct commands, converters and
 * memory writes through a bridge that shares the global record's transfer area. Most exports act
 * on that global record and need its model to be recognised; the status and calibration exports
 * also take a host's own record. Voltages pass through the calibration in the record before they
 * become codes, so the calibration has to be read before outputs are set. The frequency counter
 * keeps its range in the record and adjusts it from one reading to the next.
 */
#include "accessories/i2c_instruments/signal_generator.h"

#include "QMB_USB_Driver.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/bridge.h"
#include "accessories/i2c_instruments/converters.h"
#include "accessories/i2c_instruments/divider.h"
#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/identity.h"
#include "accessories/i2c_instruments/memory_layout.h"
#include "common/export_guard.h"
#include "common/load_state.h"
#include "platform/host.h"

namespace qmb {
namespace {

constexpr I2C_Address Address = Bus_Address::Signal_Generator;
constexpr uint16_t Model = 0x5532;
constexpr I2C_Address Offset_DAC_Address = 0x18;
constexpr size_t Memory_Read_Size = 192;

/// Hosts know this by the matrix board's code.
constexpr Error::Code Wrong_Identity = Error::Matrix_Not_Attached;

KVT_5532_SigGen_Record Defaults()
{
    // The two sets differ in their third stored limit alone, 250 against 7.
    const auto parameter_set = [](uint32_t third_limit) {
        return KVT_5532_Parameter_Set{.Words = {0, 10, 100},
                                      .Values = {0.0, 1.0},
                                      .Stored_Limits = {10, 65'000, third_limit},
                                      .Other_Limits = {120, 65'000, 11}};
    };
    KVT_5532_SigGen_Record record{.Reference_Clock = 25'000'000,
                                  .Counter = {.Range = Divider::Initial},
                                  .Sets = {parameter_set(250), parameter_set(7)}};
    Mark_Not_Attached(record, Address);
    return record;
}

KVT_5532_SigGen_Record Generator = Defaults();
const Load_State Generator_State{Generator};

// Bound to the global record's transfer area for good. Read_Status makes a bridge of its own, so
// that a reply can land in a host's record instead.
constexpr Bridge Controller{Address, Generator.Transfer_Area};

// Narrows whatever the bridge reports to the one transfer code that hosts get from this
// instrument.
Error::Code As_Generator_Code(Error::Code transfer)
{
    return transfer == Error::None ? Error::None : Error::SigGen_Transfer_Failed;
}

// ---- Status and memory

// Bits of the counter's status
constexpr uint8_t Prescaled = 0x08;
constexpr uint8_t Cycle_Carry = 0x40;
constexpr uint8_t Clock_Carry = 0x80;

Error::Code Read_Status(KVT_5532_SigGen_Record& record)
{
    // The probe is skipped for a record that already carries the model; the status read then has
    // to show whether the generator still answers.
    if (record.Model != Model && !Probe_I2C_Address(Address))
        return Error::SigGen_Transfer_Failed;
    if (Bridge{Address, record.Transfer_Area}.Read_Status() != Error::None)
        return Error::SigGen_Transfer_Failed;

    const Const_Bytes reply = record.Transfer_Area;
    if (!Take_Status(record, reply, Model))
        return Wrong_Identity;
    record.Status = reply[Status_Reply::Status];
    // The cycle carry arrives in another byte of the reply than the rest of the counter's status.
    // It is merged in here, so that Measure_Frequency finds both carries in one place.
    record.Counter.Status = (reply[Status_Reply::Flags] & Cycle_Carry) | reply[Status_Reply::Counter_Status];
    record.Counter.Cycles = reply[Status_Reply::Counter_Cycles];
    record.Counter.Clocks = Load_LE<uint16_t>(reply, Status_Reply::Counter_Clocks);
    record.Counter.Flags = reply[Status_Reply::Counter_Gates];
    return Error::None;
}

// Each set's Stored_Limits lie right behind the calibration of their output, at 52 and 76.
// Other_Limits have no place in the memory, so they keep what the record holds.
Memory_Layout Calibration_Layout(KVT_5532_SigGen_Record& record)
{
    return {
        {Instrument_Memory::Name, record.Name}, {Instrument_Memory::Revision_Text, record.Revision_Text},
        {40, record.Vout1_Calibration},         {52, record.Sets[0].Stored_Limits},
        {64, record.Vout2_Calibration},         {76, record.Sets[1].Stored_Limits},
        {88, record.ADC_Calibration},           {96, record.Other_Calibration},
        {108, record.Offset_Calibration},       {120, record.Reference_Clock},
    };
}

Error::Code Read_Calibration(KVT_5532_SigGen_Record& record)
{
    if (!Probe_I2C_Address(Address))
        return Error::SigGen_Transfer_Failed;
    const I2C_Accessory_Reply reply = Read_I2C_Accessory(Memory_Query(Address, Memory_Read_Size));
    // The identity is checked before the unpacking, so the memory of another instrument does not
    // overwrite the calibration.
    if (reply.error != Error::None || !Take_Identity(record, reply.data, Model))
        return Error::SigGen_Transfer_Failed;
    Unpack(Calibration_Layout(record), reply.data);
    return Error::None;
}

Error::Code Write_Calibration(KVT_5532_SigGen_Record& record)
{
    if (record.Model != Model)
        return Error::SigGen_Transfer_Failed;
    // The image is packed from the record passed in, which may be a host's own, but it travels
    // through the global Controller.
    return Controller.Write_Memory(Pack(Calibration_Layout(record), Bridge::Memory_Size));
}

// ---- Switches

struct Switch {
    uint8_t command;
    // True where the controller must be sent 0 to switch the function on.
    bool active_low;
};

constexpr Switch Waveform_Relay{.command = 0xC1, .active_low = true};
constexpr Switch Cross_Connect{.command = 0xC2, .active_low = false};
constexpr Switch Comparator_Shutdown{.command = 0xC4, .active_low = true};
constexpr Switch Prescaler{.command = 0xC5, .active_low = false};
constexpr Switch Vout2_Relay{.command = 0xC6, .active_low = true};

// Bits of the counter's control byte
constexpr uint8_t Started = 0x01;
constexpr uint8_t Prescaler_On = 0x08;

Error::Code Set(Switch which, bool on)
{
    // Noted before the write, so it names the last command tried, even one that failed. 0xC1 is
    // stored as 193 - 256 = -63.
    Generator.Last_Switch_Command = Sign_Extend(which.command, 8); // The host's record holds it as a signed byte.
    // Unequal means send 1. Switching on the active-low waveform relay gives true != true, so 0
    // goes out; switching on the prescaler gives true != false, so 1 goes out.
    return Write_I2C_Accessory({Address, which.command, {on != which.active_low}});
}

Error::Code Set_Prescaler(bool on)
{
    uint8_t& control = Generator.Counter.Control;
    // The control byte takes the wanted state before the command is sent and keeps it if the
    // command fails. Count sends it again before a measurement.
    control = on ? control | Prescaler_On : control & ~Prescaler_On;
    return Set(Prescaler, on);
}

// ---- Converters

struct DAC {
    I2C_Address chip;
    DAC_Chip::Channel channel;
    // A reference into the global record, so a calibration read or edited later applies to the
    // next voltage without further steps.
    const Instrument_DAC_Calibration& calibration;
    double& volts;
};

// The offset has a chip to itself. Vout1 and Vout2 are channels A and B of one other chip, so one
// set-up message serves both.
constexpr DAC Offset{Offset_DAC_Address, DAC_Chip::A, Generator.Offset_Calibration, Generator.Offset_Volts};
constexpr DAC Vout1{DAC_Chip::Address, DAC_Chip::A, Generator.Vout1_Calibration, Generator.Vout1_Volts};
constexpr DAC Vout2{DAC_Chip::Address, DAC_Chip::B, Generator.Vout2_Calibration, Generator.Vout2_Volts};

bool Tell(I2C_Address chip, const Chip_Message& message)
{
    return Controller.Write(chip, message) == Error::None;
}

Error::Code Set_Volts(const DAC& dac, double volts)
{
    // A voltage outside the range ends here with nothing sent. The recorded volts change after a
    // successful write alone, so they show the last voltage that went out.
    const auto code = DAC_Code(volts, dac.calibration);
    if (!code)
        return DAC_Out_Of_Range;
    if (!Tell(dac.chip, DAC_Chip::Set(dac.channel, *code)))
        return Error::SigGen_Transfer_Failed;
    dac.volts = volts;
    return Error::None;
}

Error::Code Read_ADC()
{
    // The chip must be pointed at its result first, or the read would fetch whichever register was
    // chosen before.
    if (!Tell(ADC_Chip::Address, ADC_Chip::Point_At_Result()))
        return Error::SigGen_Transfer_Failed;
    const Error::Code error = Controller.Read(ADC_Chip::Address, ADC_Chip::Result_Size);
    // The result arrives with its high byte first and is signed. ADC_Volts keeps the previous
    // reading if the transfer fails.
    if (error == Error::None)
        Generator.ADC_Volts = ADC_Volts(Load_BE<int16_t>(Controller.Reply()), Generator.ADC_Calibration);
    return As_Generator_Code(error);
}

// ---- Frequency counter. It counts the clocks that 256 divided cycles take, or as many as fit into 16 bits of clocks.

constexpr uint8_t Set_Up_Counter = 0xDE;
constexpr uint8_t Start_Counter = 0xDF;
constexpr uint8_t Start_Byte = 3;
constexpr uint32_t Reading_Valid = 0x01;
// This is 10 ms at 2 MHz, while 16 bits of clocks last 32.768 ms. A step of the range changes the
// count by a factor of 2: just under 20,000 becomes less than 40,000, and 65,536 becomes about
// 32,768. Neither lands beyond the other limit, so a steady signal does not make the range swing
// to and fro.
constexpr uint32_t Enough_Clocks = 20'000;
constexpr double Counter_Clock = 2e6;
constexpr int Prescaler_Ratio = 4;

/// The prescaler divides by 4, so to switch it and step the divider the other way changes the range by one step too.
void Divide_Less(KVT_5532_Counter& counter)
{
    const unsigned exponent = counter.Range & Divider::Exponent;
    if ((counter.Control & Prescaler_On) != 0) {
        // Dropping the prescaler divides by 4 less and the higher exponent by 2 more, which halves
        // the total. At the largest exponent there is no higher one, so the prescaler stays and
        // the divider steps down.
        if (exponent < Divider::Max_Exponent) {
            counter.Control &= ~Prescaler_On;
            ++counter.Range;
        } else {
            --counter.Range;
        }
    } else if (!Divider::Is_Bypassed(counter.Range)) {
        // Below exponent 0 comes the bypass, the end of the scale. A bypassed divider without
        // prescaler is left as it is.
        counter.Range = exponent > 0 ? counter.Range - 1 : counter.Range | Divider::Bypass;
    }
}

// The way up runs from the bypass to exponent 0, then step by step to the largest exponent, then
// on with the prescaler. If the largest divider ratio is R, the totals there are R, then 4 x R/2 =
// 2R, then 4R, after which nothing changes.
void Divide_More(KVT_5532_Counter& counter)
{
    if (Divider::Is_Bypassed(counter.Range)) {
        counter.Range &= ~Divider::Setting;
    } else if ((counter.Range & Divider::Exponent) < Divider::Max_Exponent) {
        ++counter.Range;
    } else if ((counter.Control & Prescaler_On) == 0) {
        counter.Control |= Prescaler_On;
        --counter.Range;
    }
}

// Runs one measurement with the range and prescaler in the control state. The order matters:
// prescaler and divider must be set before the start, and the status is read after the count has
// had time to end. The first step that fails ends the run, and its error is returned.
Error::Code Count(KVT_5532_Counter& counter)
{
    counter.Control |= Started;
    std::ranges::fill(counter.Setup, 0);
    counter.Flags = Reading_Valid;
    return Run_Until_Failure([&] { return Set_Prescaler((counter.Control & Prescaler_On) != 0); },
                             [&] {
                                 return Write_I2C_Accessory({Address, Set_Up_Counter, {counter.Range, 0, 0, 0}});
                             },
                             [] {
                                 return Write_I2C_Accessory({Address, Start_Counter, {Start_Byte}});
                             },
                             [] {
                                 // Longer than the 32.768 ms after which 16 bits of clocks at 2
                                 // MHz are full.
                                 platform::Sleep(100ms);
                                 return Read_Status(Generator);
                             });
}

Error::Code Measure_Frequency()
{
    KVT_5532_Counter& counter = Generator.Counter;
    // The range is chosen from the previous reading, before the new count. It moves by one step
    // per call at most, so after a large change of the signal several readings pass before the
    // range fits.
    if ((counter.Status & Clock_Carry) != 0)
        Divide_Less(counter);
    else if (counter.Clocks < Enough_Clocks && (counter.Flags & Reading_Valid) != 0)
        Divide_More(counter);

    if (const Error::Code error = Count(counter); error != Error::None)
        return error;

    // The carries supply the bit that the reply's fields cannot hold. A full count of 256 cycles
    // arrives as 0 with the carry set, and becomes 0 + 0x100 = 256.
    counter.Clocks += (counter.Status & Clock_Carry) != 0 ? 0x10000 : 0;
    counter.Cycles += (counter.Status & Cycle_Carry) != 0 ? 0x100 : 0;
    // Whether the prescaler counts is taken from the status that the generator reported, not from
    // the control byte that was asked for. With a divider ratio of 8 and the prescaler on, 256
    // cycles stand for 256 x 32 = 8192 at the input; in 40,000 clocks, or 20 ms, that is 409,600
    // Hz.
    const int ratio = Divider::Ratio(counter.Range) * ((counter.Status & Prescaled) != 0 ? Prescaler_Ratio : 1);
    Generator.Frequency = Counted_Frequency(ratio * static_cast<double>(counter.Cycles), counter.Clocks, Counter_Clock);
    return Error::None;
}

// ---- The shells of the exports

int32_t With_Record(KVT_5532_SigGen_Record* record, Error::Code (*body)(KVT_5532_SigGen_Record&))
{
    return Guarded(Error::Operating_System, [&] { return body(record != nullptr ? *record : Generator); });
}

template <typename Body>
int32_t With_Identified_Generator(Body body)
{
    // Looks at the recorded model and does not probe: a generator unplugged since then shows up as
    // a failed transfer in the body.
    return Generator.Model == Model ? Guarded(Error::Operating_System, body) : Error::SigGen_Not_Identified;
}

/// `measure` leaves its result in `reading`.
int32_t Give_Reading(double* destination, Error::Code (*measure)(), const double& reading)
{
    const int32_t error = With_Identified_Generator(measure);
    if (destination != nullptr)
        *destination = error == Error::None ? reading : 0.0;
    return error;
}

} // namespace

void Reset_KVT_5532_SigGen()
{
    Generator = Defaults();
    // Without a readable generator the record stays at its defaults and nothing more is sent.
    // Otherwise the calibration is in place before the DACs are told 0 V below.
    if (Read_Calibration(Generator) != Error::None)
        return;

    Set(Cross_Connect, false);
    // The comparator is shut down while the converters are set up. It is released at the end, and
    // stays shut down if one of the set-ups fails.
    Set(Comparator_Shutdown, true);
    Set(Waveform_Relay, false);
    Set(Vout2_Relay, false);
    Set_Prescaler(false);

    // A DAC whose set-up fails is still told 0 V; the rest of the set-up is then left undone.
    const bool offset_set_up = Tell(Offset_DAC_Address, DAC_Chip::Set_Up());
    Set_Volts(Offset, 0.0);
    const bool outputs_set_up = Tell(DAC_Chip::Address, DAC_Chip::Set_Up());
    Set_Volts(Vout1, 0.0);
    Set_Volts(Vout2, 0.0);
    if (offset_set_up && outputs_set_up && Tell(ADC_Chip::Address, ADC_Chip::Set_Up()))
        Set(Comparator_Shutdown, false);
}

} // namespace qmb

using namespace qmb;

KVT_5532_SigGen_Record* QMB_CALL Get_KVT_5532_SigGen()
{
    // The host gets the live record, which the calls here read and change; a calibration written
    // into it takes effect with the next voltage.
    return &Generator;
}

int32_t QMB_CALL KVT_5532_Read_Status(KVT_5532_SigGen_Record* record)
{
    return With_Record(record, Read_Status);
}

int32_t QMB_CALL KVT_5532_Read_Calibration(KVT_5532_SigGen_Record* record)
{
    return With_Record(record, Read_Calibration);
}

int32_t QMB_CALL KVT_5532_Write_Calibration(KVT_5532_SigGen_Record* record)
{
    return With_Record(record, Write_Calibration);
}

int32_t QMB_CALL KVT_5532_Set_SigGen_OffSet_Volts(double volts)
{
    return With_Identified_Generator([&] { return Set_Volts(Offset, volts); });
}

int32_t QMB_CALL KVT_5532_Set_Vout1_Volts(double volts)
{
    return With_Identified_Generator([&] { return Set_Volts(Vout1, volts); });
}

int32_t QMB_CALL KVT_5532_Set_Vout2_Volts(double volts)
{
    return With_Identified_Generator([&] { return Set_Volts(Vout2, volts); });
}

int32_t QMB_CALL KVT_5532_Read_ADC(double* volts)
{
    return Give_Reading(volts, Read_ADC, Generator.ADC_Volts);
}

int32_t QMB_CALL KVT_5532_Read_Frequency_Counter(double* hertz)
{
    return Give_Reading(hertz, Measure_Frequency, Generator.Frequency);
}

int32_t QMB_CALL KVT_5532_Set_XC_Ena(uint8_t on)
{
    return With_Identified_Generator([&] { return Set(Cross_Connect, on != 0); });
}

int32_t QMB_CALL KVT_5532_Set_WVFRM_Relay(uint8_t on)
{
    return With_Identified_Generator([&] { return Set(Waveform_Relay, on != 0); });
}

int32_t QMB_CALL KVT_5532_Set_Vout2_Relay(uint8_t on)
{
    return With_Identified_Generator([&] { return Set(Vout2_Relay, on != 0); });
}

int32_t QMB_CALL KVT_5532_Set_Freq_Cntr_Comparator_Shutdown(uint8_t on)
{
    return With_Identified_Generator([&] { return Set(Comparator_Shutdown, on != 0); });
}

int32_t QMB_CALL KVT_5532_Set_Freq_Cntr_Prescaler(uint8_t on)
{
    return With_Identified_Generator([&] { return Set_Prescaler(on != 0); });
}

int32_t QMB_CALL KVT_5532_Set_SigGen()
{
    // Sends nothing: the result tells whether the global record holds an identified generator.
    return With_Identified_Generator([] { return Error::None; });
}
