// Fast signals are divided down, and the counter counts the clocks that 256 cycles take, or the cycles that fit into
// 16 bits of clocks. Of a slow signal it times one period, for which it waits a number of gates of 65536 clocks.
#include "accessories/i2c_instruments/lcr_meter/counter.h"

#include <cstdint>

#include "accessories/i2c_instruments/divider.h"
#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/identity.h"
#include "accessories/i2c_instruments/lcr_meter/controller.h"
#include "accessories/i2c_instruments/lcr_meter/record.h"
#include "platform/host.h"

namespace qmb::lcr {
namespace {

constexpr double Clock_Rate = 4e6;
constexpr int32_t Clocks_Per_Gate = 0x10000;
constexpr int32_t Full_Cycle_Count = 0x100;

enum Mode : uint8_t { Count_Cycles = 0, Time_Period = 0xFF };
enum Start_Byte : uint8_t { Start_Counting = 3, Start_Timing = 5 };

/// In the status: the 256 cycles, or the period, were over in time.
constexpr uint8_t Completed = 0x40;

constexpr uint8_t Prescaler_Ratio = 10;
constexpr uint8_t Prescaler_On = 7;
/// Dividing by 8, the nearest to the prescaler's 10.
constexpr uint32_t Divider_For_Prescaler = Divider::Enabled | 2;
constexpr uint32_t Kept_Control_Bits = 0xC0;

// The gap between the two keeps a signal near either from flipping the mode at every call.
constexpr double Time_Period_Below = 200;
constexpr double Count_Cycles_Above = 250;

Error::Code Count(KVT_5521_Counter& counter)
{
    const uint8_t gates = Byte_Of(counter.Gates, 0);
    const uint8_t prescaler = counter.Prescale == 1 ? 0 : Prescaler_On;
    const auto set_up = [&] {
        return Send_Staged(KVT_5521_Set_Up_Counter,
                           {Byte_Of(counter.Control, 0), counter.Mode, counter.Setup, prescaler, gates});
    };
    const auto start = [&] {
        counter.Status = counter.Mode == Count_Cycles ? Start_Counting : Start_Timing;
        return Send(KVT_5521_Measure_Frequency, {counter.Status});
    };
    if (const Error::Code error = Run_Until_Failure(set_up, start); error != Error::None)
        return error;
    // The set-up carries the gate count's low byte, but the wait is for the whole count.
    platform::Sleep(int64_t{counter.Gates} * 35ms + 100ms);
    if (const Error::Code error = Read_Status(); error != Error::None)
        return error;

    const Const_Bytes reply = Meter.Transfer_Area;
    const uint8_t gates_used = gates - reply[Status_Reply::Counter_Gates];
    counter.Status = reply[Status_Reply::Counter_Status];
    counter.Cycles = Sign_Extend(reply[Status_Reply::Counter_Cycles], 8);
    counter.Clocks = gates_used * Clocks_Per_Gate + Load_LE<uint16_t>(reply, Status_Reply::Counter_Clocks);
    return Error::None;
}

double Frequency_Of(const KVT_5521_Counter& counter)
{
    const bool completed = (counter.Status & Completed) != 0;
    if (completed ? counter.Mode == Time_Period : counter.Mode != Count_Cycles)
        return Counted_Frequency(1, counter.Clocks, Clock_Rate);
    if (completed) {
        const double cycles = Divider::Ratio(counter.Control) * (counter.Cycles + Full_Cycle_Count);
        return Counted_Frequency(cycles, counter.Clocks, Clock_Rate) * counter.Prescale;
    }
    // The record shows the count as a signed byte, but a count that fell short runs from 0 to 255.
    const uint8_t cycles = Byte_Of(counter.Cycles, 0);
    return Counted_Frequency(cycles, counter.Clocks + Clocks_Per_Gate, Clock_Rate) * counter.Prescale;
}

void Begin_Timing_Periods(KVT_5521_Counter& counter)
{
    counter.Mode = Time_Period;
    counter.Setup = 0;
    counter.Gates = 2;
    counter.Status = Start_Timing;
    counter.Enough_Clocks = 20'000;
}

void Begin_Counting_Cycles(KVT_5521_Counter& counter)
{
    counter.Mode = Count_Cycles;
    counter.Setup = 0;
    counter.Gates = 1;
    counter.Prescale = 1;
    counter.Control = Divider::Initial;
    counter.Status = Start_Counting;
    counter.Enough_Clocks = 8000;
}

void Adapt_To_Slower_Signal(KVT_5521_Counter& counter, double frequency)
{
    if (counter.Prescale == Prescaler_Ratio) {
        counter.Prescale = 1;
        counter.Control = Divider_For_Prescaler;
    } else if (!Divider::Is_Bypassed(counter.Control)) {
        counter.Control = ((counter.Control - 1) & Divider::Setting) | Divider::Enabled;
    } else if (frequency < Time_Period_Below) {
        if (counter.Mode != Time_Period)
            Begin_Timing_Periods(counter);
        else if (counter.Gates < counter.Max_Gates)
            counter.Gates *= 2;
    }
}

void Adapt_To_Faster_Signal(KVT_5521_Counter& counter, double frequency)
{
    if (counter.Mode == Time_Period) {
        if (counter.Gates != 1)
            counter.Gates /= 2;
        else if (frequency > Count_Cycles_Above)
            Begin_Counting_Cycles(counter);
    } else if (Divider::Is_Bypassed(counter.Control)) {
        counter.Control = (counter.Control & Kept_Control_Bits) | Divider::Enabled;
    } else if (counter.Prescale != Prescaler_Ratio) {
        if (Divider::Is_Bypassed(++counter.Control))
            counter.Prescale = Prescaler_Ratio;
    } else if ((counter.Control & Divider::Exponent) != Divider::Max_Exponent) {
        ++counter.Control;
    }
}

} // namespace

Error::Code Measure_Frequency()
{
    KVT_5521_Counter& counter = Meter.Counter;
    if (const Error::Code error = Count(counter); error != Error::None)
        return error;

    Meter.Frequency = Frequency_Of(counter);
    if ((counter.Status & Completed) == 0)
        Adapt_To_Slower_Signal(counter, Meter.Frequency);
    else if (static_cast<uint32_t>(counter.Clocks) < counter.Enough_Clocks)
        Adapt_To_Faster_Signal(counter, Meter.Frequency);
    return Error::None;
}

} // namespace qmb::lcr
