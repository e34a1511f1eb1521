// Whoever changes a value here must keep what the tasks rely on; tests/models/record_test.cpp checks it for every
// model. A model's fast and normal record get the same values, because the record changes in the middle of a task.
#include "tester/model_defaults.h"

#include <algorithm>
#include <cstdlib>

#include "tester/family_code.h"

namespace qmb {
namespace {

// In the record's unit of 10 ns.
constexpr int32_t Microsecond = 100;
constexpr int32_t Millisecond = 1000 * Microsecond;
constexpr int32_t Second = 1000 * Millisecond;

/// What a hysteresis may have beyond the words of a table.
constexpr int32_t Extra_Hysteresis_Points = 20;

enum Built_In_Samples : unsigned { No_Samples = 0, Resistor = 1, Ferroelectrics = 2, All_Samples = 3 };

struct Family_Defaults {
    Family_Code family;
    int32_t adc_bits;
    int32_t adc_channels;
    int32_t min_period;
    int32_t table_words; ///< A hysteresis may have Extra_Hysteresis_Points more.
    Built_In_Samples samples;
};

// clang-format off
constexpr Family_Defaults Defaults_Table[] = {
    {Family_45,  16, 5, 10 * Microsecond,  2000, Resistor},
    {Family_46,  16, 5, 10 * Microsecond,  2000, No_Samples},
    {Family_48,  18, 5, Microsecond / 2,  32000, All_Samples},
    {Family_50,  16, 3, 10 * Microsecond,  2000, No_Samples},
    {Family_51,  16, 3, 10 * Microsecond,  2000, No_Samples},
    {Family_60,  16, 3, 10 * Microsecond,  2000, No_Samples},
    {Family_70,  16, 4, 10 * Microsecond,  2000, No_Samples},
    {Family_80,  16, 4, 10 * Microsecond,  2000, No_Samples},
    {Family_90,  14, 4, 10 * Microsecond,  2000, All_Samples},
    {Family_100, 18, 5, Microsecond / 2,   8000, All_Samples},
    {Family_101, 18, 5, Microsecond / 2,   8000, All_Samples},
    {Family_102, 18, 5, Microsecond / 2,  32000, All_Samples},
    {Family_103, 18, 5, Microsecond / 2,  32000, All_Samples},
    {Family_110, 16, 3, 50 * Microsecond,  1000, Ferroelectrics},
    {Family_120, 16, 3, 50 * Microsecond,  1000, Ferroelectrics},
    {Family_133, 16, 3, 50 * Microsecond,  1000, No_Samples},
};
// clang-format on

void Set_Converters(Tester_Capability_Record& record, const Family_Defaults& defaults)
{
    Tester_Converter& drive = record.Drive;
    drive.Min_Period = 10 * defaults.min_period;
    drive.Max_Period = std::min(record.Max_Task_Length, 400'000);
    drive.Min_Table_Words = 5;
    drive.Max_Table_Words = defaults.table_words;
    record.Output_Present = 1;
    record.Output = drive;

    // The drive is read back with the sign of its codes, which is what lets a ramp offset be subtracted from them.
    const Tester_ADC input{.Bits = defaults.adc_bits, .Full_Scale_mV = 10000};
    const int32_t drive_span = std::max(std::abs(drive.Full_Scale_mV) / 10000, 1) * 10000;
    record.Drive_Voltage_ADC = {.Bits = input.Bits,
                                .Full_Scale_mV = drive.Full_Scale_mV < 0 ? -drive_span : drive_span};
    record.Sense_ADC = record.HV_Monitor_ADC = record.Sensor_1_ADC = record.Sensor_2_ADC = input;
    record.ADC_Min_Period = drive.Min_Period;
    record.ADC_Max_Period = drive.Max_Period;
    record.ADC_Channel_Count = defaults.adc_channels;
}

void Set_Table_Words(Tester_Capability_Record& record)
{
    record.Repeating_Header_Mode = 1;
    record.Integrator_Open_Bits = record.Drive.DAC_Mask + 1;
    record.Skip_Bits = 2 * record.Integrator_Open_Bits;
    record.Words_Per_Point = record.Trigger_Interval = record.Compensation_Trigger_Interval = 1;
    record.Pulse_Rest_Words = 2;
    record.Min_Pulse_Count = 1;
    record.Fast_Clock_Pulse_Words = record.Slow_Clock_Pulse_Words = 1000;
    record.Fast_Clock_Repeats = record.Slow_Clock_Repeats = 1;
    record.CV_Hold_Time = 100 * Microsecond;
}

void Set_Ranging(Tester_Capability_Record& record, const Family_Defaults& defaults)
{
    const int32_t adc_range = 1 << (defaults.adc_bits - 1);
    record.Over_Range_Limit = adc_range * 95 / 100;
    record.Max_Amplification_Attempts = 24;
    record.Family_Setup_Value = -1;
    record.Short_Run_Constant = 1;
    record.Normal_Run_Constant = 2;
    record.Fast_Pulse_Threshold = record.Fast_Mode_Threshold;
    record.Short_Run_Charge_Scale = record.Normal_Charge_Scale = {.Denominator = 1, .Numerator = 1};
    record.Charge_Factor = 1;
    record.Gain_Scale = defaults.adc_bits == 18 ? 10'000'000 : 1'000'000; // As the normal gain tables have it.
    record.Reference_Scale = 1000;
    record.Range_Reference = 5000;
    record.Reference_Resistor = (defaults.samples & Resistor) != 0 ? 2'500'000 : 0;
    record.Reference_Ferroelectric_A = record.Reference_Ferroelectric_B = (defaults.samples & Ferroelectrics) != 0;
}

void Set_Compensation(Tester_Capability_Record& record)
{
    record.Compensation_DAC_1 = {.Bits = 16, .Full_Scale_mV = 5000, .Resistance_Ohm = 500'000'000, .XOR = 0x8000};
    record.Compensation_DAC_2 = {.Bits = 16, .Full_Scale_mV = 5000, .Resistance_Ohm = 5'000'000, .XOR = 0x8000};
    record.Zero_Band = record.Over_Range_Limit / 1000;
    record.Drift_Threshold = record.Zero_Band;
    record.Max_Compensation_Attempts = 50;
    record.Compensation_Start_Time = Millisecond;
    record.Compensation_Stop_Time = Second;
    record.Max_Compensation_Length_us = record.Max_Task_Length;
    record.Ramp_Offset_Points = 16;
}

Tester_Clock_Limits Clock_Limits(int32_t min_period, const Tester_Capability_Record& record)
{
    return {
        .Min_Period = min_period,
        .Max_Length_us = record.Max_Task_Length,
        .Min_Pulse_Width = min_period,
        .Max_Pulse_us = record.Max_Measured_Pulse_us,
        .Min_Leakage_Time = min_period,
        .Max_Leakage_us = record.Max_Task_Length,
        .Min_Tickle_Period = min_period,
        .Max_Tickle_us = record.Max_Measured_Pulse_us / 2,
    };
}

void Set_Clocks(Tester_Capability_Record& record, const Family_Defaults& defaults)
{
    record.Max_Measured_Pulse_us = std::min(record.Max_Task_Length, Second / Microsecond);
    record.Fast_Clock = record.Slow_Clock = Clock_Limits(defaults.min_period, record);
    record.Max_Points = record.Slow_Clock_Points = defaults.table_words + Extra_Hysteresis_Points;
    record.Fast_Clock_Points = 1000;

    if (record.Timebase_Unit_A == 0) {
        record.Fast_Clock.Min_Period = 0;
    } else if (record.Fast_Clock_Second_Wait != 0) {
        // The pipelined testers are the only ones whose two clocks differ. The threshold lies between two cycles of
        // the compensation loop, which would choose its points for one clock and run on the other if it met it.
        record.Fast_Clock = Clock_Limits(Microsecond / 10, record);
        record.Fast_Clock_Threshold = record.Longest_Fast_Pulse = 2 * Millisecond;
        record.Slow_Clock_Repeats = 4;
        record.Fast_Clock_Count_Base = -1;
    } else {
        record.Fast_Clock_Threshold = record.Longest_Fast_Pulse = 20 * Second;
    }
}

void Set_Delays(Tester_Capability_Record& record)
{
    constexpr Tester_Delay_Limits Short_Unit{.Min = Microsecond, .Max_ms = 20'000};
    constexpr Tester_Delay_Limits Long_Unit{.Min = 100, .Max_ms = 3'600'000};
    record.Hysteresis_Delay = record.Pulse_Delay = record.Leakage_Soak = record.CV_Delay = record.CV_Soak = Short_Unit;
    record.Hysteresis_Long_Delay = record.Pulse_Long_Delay = record.Leakage_Long_Soak = Long_Unit;
    record.Min_Waveform_Cycle = Microsecond;
}

void Set_Amplifiers(Tester_Capability_Record& record)
{
    record.Amplifier_100V = {11000, 30'000'000, 600, 600, 50000, 50000};
    record.Amplifier_200V = {21000, 30'000'000, 500, 500, 100000, 100000};
    record.Amplifier_100V_Fast = {11000, 110'000'000, 185, 185, 270000, 270000};
}

} // namespace

void Apply_Model_Defaults(Tester_Capability_Record& record)
{
    const Family_Defaults& defaults = *std::ranges::find(Defaults_Table, record.Family, &Family_Defaults::family);
    Set_Converters(record, defaults);
    Set_Table_Words(record);
    Set_Ranging(record, defaults);
    Set_Compensation(record);
    Set_Clocks(record, defaults);
    Set_Delays(record);
    Set_Amplifiers(record);
}

void Derive_Model_Defaults(Tester_Capability_Record& record)
{
    record.Min_Tickle_Voltage = 1000 * std::abs(record.Drive.DAC_Full_Scale_mV); // Reported as one DAC step in mV.
    // A board whose tables are longer reads as many records back. Only its fast clock takes the longer hysteresis: the
    // slow clock keeps the points of the model.
    record.Drive.Max_Table_Words = record.ADC_Max_Records = record.Max_Points - Extra_Hysteresis_Points;
}

} // namespace qmb
