/*
 * Runs the impedance converter over the meter's local bus: it programs a sweep, steps through its
 * points and files each real and imaginary pair under the sample or the reference. Run_Pass is the
 * whole path, from standby through programming and excitation to a poll and a read for each point,
 * and ends in power-down. Settings are taken from the shared record Meter and results go back into
 * it. The caller sets Point_Index, the clock and the path beforehand, since a pass only counts the
 * index up.
 */
#include "accessories/i2c_instruments/lcr_meter/impedance_converter.h"

#include <iterator>
#include <optional>

#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/lcr_meter/controller.h"
#include "accessories/i2c_instruments/lcr_meter/record.h"
#include "common/conversions.h"
#include "platform/host.h"

namespace qmb::lcr {
namespace {

constexpr I2C_Address Converter = 0x1A;

enum Register : uint8_t {
    Control_High = 0x80,
    Control_Low = 0x81,
    Sweep_Parameters = 0x82,
    Status = 0x8F,
    Temperature = 0x92,
    Real_Part = 0x94,
    Imaginary_Part = 0x96,
};

// These take the place of a register's address.
constexpr uint8_t Write_Block = 0xA0;
constexpr uint8_t Set_Pointer = 0xB0;

/// The upper half of Control_High.
enum class Function : uint8_t {
    Excite = 0x10,
    Start = 0x20,
    Increment = 0x30,
    Repeat = 0x40,
    Measure_Temperature = 0x90,
    Power_Down = 0xA0,
    Standby = 0xB0,
};

constexpr uint8_t Gain_Bit = 0x01;
constexpr uint8_t Excitation_Bits[] = {0x02, 0x04, 0x06};

// Control_Low
constexpr uint8_t External_Clock = 0x08;
constexpr uint8_t In_Reset = 0x10;

// Status
constexpr uint8_t Temperature_Ready = 0x01;
constexpr uint8_t Data_Ready = 0x02;
constexpr uint8_t Sweep_Complete = 0x04;

// A poll takes more than 40 ms. The slowest point, 2044 settling cycles of 100 Hz, takes 21 s; a temperature 1 ms.
constexpr int Max_Point_Polls = 750;
constexpr int Max_Temperature_Polls = 25;

constexpr int Temperature_Bits = 14;
constexpr double Degrees_Per_Count = 0.03125;

// Also stands for failed reads, because Read_Register and Read_Word return nothing and carry no
// code.
constexpr Error::Code Transfer_Failed = Error::LCR_Internal_Write_Failed;

// The function fills the upper half of the byte and the settings the lower: Start with settings
// 0x03 sends 0x23. Each write replaces both halves, so the steps of a sweep must repeat
// Converter_Control.
Error::Code Perform(Function function, uint32_t settings = 0)
{
    return Tell(Converter, {Control_High, Byte_Of(static_cast<uint8_t>(function) | settings, 0)});
}

// Takes two transfers, one to set the pointer and one to read a byte from there.
std::optional<uint8_t> Read_Register(uint8_t index)
{
    if (Tell(Converter, {Set_Pointer, index}) != Error::None)
        return {};
    const auto reply = Ask(Converter, 1);
    return reply ? std::optional{reply->front()} : std::nullopt;
}

/// A pair of registers, the high byte first.
std::optional<int16_t> Read_Word(Register first)
{
    const auto high = Read_Register(first);
    if (!high)
        return {};
    const auto low = Read_Register(first + 1);
    // The two bytes form a signed word: 0xFF and 0x38 give -200.
    return low ? std::optional{static_cast<int16_t>(*high << 8 | *low)} : std::nullopt;
}

Error::Code Wait_For(uint8_t status_bit, int max_polls)
{
    // Cleared so that a failed first read does not leave the bits of an earlier point in the
    // record.
    Meter.Converter_Status = 0;
    // The return inside the loop serves both ends: error is None when the bit was seen, and
    // otherwise says why the read failed.
    for (int poll = 0; poll < max_polls; ++poll)
        if (const Error::Code error = Read_Converter_Status();
            error != Error::None || (Meter.Converter_Status & status_bit) != 0)
            return error;
    return Error::LCR_Not_Responding;
}

/// The synthesiser adds this to a phase of 27 bits at a quarter of the clock.
uint32_t Frequency_Code(double hertz)
{
    constexpr double full_turn = 1 << 27;
    // At a clock of 16,000,000 the step rate is 4,000,000, and 30,000 Hz comes to 1,006,632.96
    // before Truncate. Select_Clock must therefore run before a sweep is programmed.
    const int32_t step_rate = Meter.Converter_Clock / 4;
    return Truncate(hertz / step_rate * full_turn);
}

// The length of Real stands for all four buffers, so they must be equally long.
bool Is_In_Buffers(int32_t point)
{
    return point >= 0 && point < std::ssize(Meter.Real);
}

Error::Code Take_Point()
{
    // Tested before the wait, so a converter that never reports the end of its sweep ends in an
    // error and not beyond the buffers.
    if (!Is_In_Buffers(Meter.Point_Index))
        return Error::LCR_Not_Responding;
    const Error::Code error = Run_Until_Failure([] { return Wait_For(Data_Ready, Max_Point_Polls); }, Read_Point);
    if (error != Error::None)
        return error;

    // The path comes from the relay record, so it must not be switched during a pass.
    const bool reference = Selected_Path() == Path::Reference;
    (reference ? Meter.Reference_Real : Meter.Real)[Meter.Point_Index] = Meter.Last_Real;
    (reference ? Meter.Reference_Imaginary : Meter.Imaginary)[Meter.Point_Index] = Meter.Last_Imaginary;
    return Error::None;
}

Error::Code Step_Through_Pass()
{
    Error::Code error = Run_Until_Failure(Standby, Program_Sweep, Release_Converter, Excite);
    if (error != Error::None)
        return error;
    platform::Sleep(10ms);

    error = Run_Until_Failure(Start_Pass, Take_Point);
    // The status is the one that Take_Point polled last, so the sweep ends only after its final
    // point has been stored.
    while (error == Error::None && (Meter.Converter_Status & Sweep_Complete) == 0) {
        ++Meter.Point_Index;
        error = Run_Until_Failure(Next_Point, Take_Point);
    }
    return error;
}

} // namespace

Error::Code Reset_Converter()
{
    // Control_Low is written whole, so the clock bit goes along here and in Release_Converter;
    // without it the clock source would change.
    return Tell(Converter, {Control_Low, External_Clock | In_Reset});
}

Error::Code Release_Converter()
{
    return Tell(Converter, {Control_Low, External_Clock});
}

Error::Code Standby()
{
    return Perform(Function::Standby);
}

// Works out the Converter_Control that starting, stepping and repeating send again, so it must run
// before them.
Error::Code Excite()
{
    const int32_t range = Meter.Excitation_Range;
    // The table holds codes 0x02 to 0x06; a range outside it gets the remaining one, 0.
    const uint8_t excitation = range >= 0 && range < std::ssize(Excitation_Bits) ? Excitation_Bits[range] : 0;
    Meter.Converter_Control = excitation | (Meter.Gain_Select == 0 ? Gain_Bit : 0);
    return Perform(Function::Excite, Meter.Converter_Control);
}

Error::Code Start_Pass()
{
    return Perform(Function::Start, Meter.Converter_Control);
}

Error::Code Next_Point()
{
    return Perform(Function::Increment, Meter.Converter_Control);
}

Error::Code Repeat_Point()
{
    return Perform(Function::Repeat, Meter.Converter_Control);
}

Error::Code Power_Down()
{
    return Perform(Function::Power_Down);
}

Error::Code Program_Sweep()
{
    if (const Error::Code error = Tell(Converter, {Set_Pointer, Sweep_Parameters}); error != Error::None)
        return error;

    // Counts the bytes after it, high byte first: three each for start and step, two each for
    // increments and settling cycles. It must change with the list.
    constexpr uint8_t block_size = 10;
    const uint32_t start = Frequency_Code(Meter.Start_Frequency);
    const uint32_t step = Frequency_Code(Meter.Increment_Frequency);
    return Tell(Converter, {Write_Block, block_size,                                    //
                            Byte_Of(start, 2), Byte_Of(start, 1), Byte_Of(start, 0),    //
                            Byte_Of(step, 2), Byte_Of(step, 1), Byte_Of(step, 0),       //
                            Byte_Of(Meter.Increments, 1), Byte_Of(Meter.Increments, 0), //
                            Byte_Of(Meter.Settling_Cycles, 1), Byte_Of(Meter.Settling_Cycles, 0)});
}

Error::Code Read_Converter_Status()
{
    const auto status = Read_Register(Status);
    if (!status)
        return Transfer_Failed;
    Meter.Converter_Status = *status;
    return Error::None;
}

Error::Code Read_Point()
{
    const auto real = Read_Word(Real_Part);
    if (!real)
        return Transfer_Failed;
    const auto imaginary = Read_Word(Imaginary_Part);
    if (!imaginary)
        return Transfer_Failed;
    // Stored only when both words have arrived, so a failed read leaves the previous pair whole.
    Meter.Last_Real = *real;
    Meter.Last_Imaginary = *imaginary;
    return Error::None;
}

Error::Code Read_Temperature()
{
    const Error::Code error = Run_Until_Failure([] { return Perform(Function::Measure_Temperature); },
                                                [] { return Wait_For(Temperature_Ready, Max_Temperature_Polls); });
    if (error != Error::None)
        return error;
    const auto word = Read_Word(Temperature);
    if (!word)
        return Transfer_Failed;
    // Drops the two bits above the 14-bit reading before the sign is extended: 0x0320 is 800
    // counts or 25 degrees, and 0x3FE0 is -32 counts or -1 degree.
    constexpr int32_t mask = (1 << Temperature_Bits) - 1;
    Meter.Temperature = Sign_Extend(*word & mask, Temperature_Bits) * Degrees_Per_Count;
    return Error::None;
}

// An error of the pass itself takes precedence over one from the power-down.
Error::Code Run_Pass()
{
    // However the pass ends, the converter stops exciting the sample.
    return First_Failure({Step_Through_Pass(), Power_Down()});
}

} // namespace qmb::lcr
