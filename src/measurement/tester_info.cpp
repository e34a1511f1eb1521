/*
 * Fills a caller's records with the limits and scales of the selected tester, taken from its
 * capability record. The drive, sense, auxiliary and ADC calls replace the whole record, while the
 * description and clock calls write single fields and leave the others alone.
 * Get_Tester_Clock_Info also changes state: from the requested period it sets Fast_Clock_Selected,
 * which the hysteresis, leakage and pulse builders and the wait in Start_Acquisition_And_Wait go
 * by. It therefore has to run before a task is built for that period.
 */
#include "measurement/tester_info.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "common/amplifier_state.h"
#include "common/bytes.h"
#include "common/conversions.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/dispatch.h"
#include "tester/models.h"

namespace qmb {
namespace {

Converter_Range Effective_Range(const Tester_Converter& converter)
{
    // Used for the drive and the sense output; the auxiliary record gives its full scale as the
    // model states it.
    return {converter.DAC_Bits, Effective_Drive_Full_Scale(converter.Full_Scale_mV)};
}

void Describe_Internal_Amplifier(Internal_Amplifier_Description& amplifier)
{
    const Amplifier_Range range = Current_Amp_Range();
    // Reserved is read from the old contents before the assignment replaces them, so the caller's
    // value survives.
    amplifier = {.Amplifier_ID = Internal_Amplifier_ID,
                 .Voltage_Limit = range.Voltage_Limit,
                 .Current_Limit = range.Current_Limit,
                 .Gain = range.Gain,
                 .Offset = range.Offset,
                 .Monitor_Ratio = range.Monitor_Ratio,
                 .Monitor_Offset = range.Monitor_Offset,
                 .Slew_Rate = range.Slew_Rate,
                 .Rise_Time = range.Rise_Time,
                 .Fall_Time = range.Fall_Time,
                 .Large_Signal_Bandwidth = range.Large_Signal_Bandwidth,
                 .Reserved = amplifier.Reserved};
    // The texts come after the assignment, which resets the fields it does not name.
    Copy_Text(amplifier.Name, Text_In(Amplifier_Range_Table.Name));
    Copy_Text(amplifier.Part_Number, Text_In(Amplifier_Range_Table.Part_Number));
}

} // namespace

void Get_Tester_Drive_Info(Drive_Info_Record& record)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const Converter_Range range = Effective_Range(tester.Drive);
    // The longest table is known in words and reported in points: 1000 words at 2 per point make
    // 500. Words_Per_Point must not be 0.
    record = {.Level = range,
              .Scale = range,
              .Offset = range,
              .Max_Points = tester.Drive.Max_Table_Words / tester.Words_Per_Point,
              .Min_Period = tester.Drive.Min_Period,
              .Max_Period = tester.Drive.Max_Period,
              .Min_Points = tester.Drive.Min_Table_Words,
              .Limit_mV = range.Full_Scale_mV};
}

void Get_Tester_Sense_Info(Sense_Info_Record& record)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const Converter_Range range = Effective_Range(tester.Output);
    // The limits are filled in whatever Present says, so they do not show by themselves that there
    // is an output.
    record = {.Present = tester.Output_Present,
              .Level = range,
              .Scale = range,
              .Offset = range,
              .Max_Points = tester.Output.Max_Table_Words,
              .Min_Period = tester.Output.Min_Period,
              .Max_Period = tester.Output.Max_Period,
              .Min_Points = tester.Output.Min_Table_Words};
}

void Get_Tester_Auxiliary_Info(Auxiliary_Info_Record& record)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    record = {.Present = tester.Auxiliary_Present,
              .Level = {tester.Auxiliary.DAC_Bits, tester.Auxiliary.Full_Scale_mV},
              .Max_Points = tester.Auxiliary.Max_Table_Words,
              .Min_Period = tester.Auxiliary.Min_Period,
              .Max_Period = tester.Auxiliary.Max_Period,
              .Min_Points = tester.Auxiliary.Min_Table_Words};
}

void Get_Tester_ADC_Info(ADC_Info_Record& record)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    record = {.Drive_Voltage = tester.Drive_Voltage_ADC,
              .Sense = tester.Sense_ADC,
              .HV_Monitor = tester.HV_Monitor_ADC,
              .Sensor_1 = tester.Sensor_1_ADC,
              .Min_Period = tester.ADC_Min_Period,
              .Max_Period = tester.ADC_Max_Period,
              .Max_Records = tester.ADC_Max_Records,
              .Channel_Count = tester.ADC_Channel_Count,
              .Sensor_2 = tester.Sensor_2_ADC};
}

void Get_Tester_Description(Tester_Description_Record& record)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const Range_Table table = Effective_Range_Table();
    record.Max_Compensation_Length_us = tester.Max_Compensation_Length_us;
    // All gains of the range table are copied, so Gains must have room for them; the copy of
    // Range_Values below goes by the length of the record instead.
    std::ranges::copy(table.gains, std::begin(record.Gains));
    record.Gain_Scale = table.scale;
    std::copy_n(std::begin(tester.Range_Values), std::size(record.Range_Values), std::begin(record.Range_Values));
    record.Flags = tester.Description_Flags;
    // Without a sequencer, Amplifier keeps what the caller had in it.
    if (Has_Sequencer())
        Describe_Internal_Amplifier(record.Amplifier);
}

void Get_Tester_Clock_Info(Clock_Info_Record& record)
{
    constexpr double Units_Per_Period = 100000.0;
    constexpr int32_t Shortest_Pulse_In_Steps = 5;

    const Tester_Capability_Record& tester = Selected_Capabilities();
    const bool has_fast = tester.Fast_Clock.Min_Period != 0;
    const bool has_both = has_fast && tester.Slow_Clock.Min_Period != 0;
    // A requested period of 0.5 is 50000 units: short against a threshold of 60000, but not
    // against one of 50000. The sign of the threshold does not matter.
    const bool is_short = Truncate(record.Requested_Period * Units_Per_Period) < std::abs(tester.Fast_Clock_Threshold);
    // The period decides only when there are two clocks. Otherwise the fast clock is taken if it
    // exists, and the slow one if not.
    Fast_Clock_Selected = has_both ? is_short : has_fast;

    // Looked up after the choice above, so that the limits reported belong to the clock the next
    // task will use.
    const Sequencer_Clock clock = Clock_Of(tester, Fast_Clock_Selected);
    record.Family = tester.Family;
    record.Device_Version = tester.Device_Version;
    record.Driver_Version = Driver_Version;
    record.Min_Period = clock.limits.Min_Period;
    record.Max_Length_us = clock.limits.Max_Length_us;
    record.Clock_Points = clock.compensation_points;
    record.Max_Points = tester.Max_Points;
    // With two clocks the smaller pulse limit counts, whichever clock was chosen: widths of 20 and
    // 50 give 5 * 20 = 100. Max_Pulse_us is then left as it was.
    if (has_both) {
        record.Min_Pulse_Width =
            Shortest_Pulse_In_Steps * std::min(tester.Fast_Clock.Min_Pulse_Width, tester.Slow_Clock.Min_Pulse_Width);
    } else {
        record.Min_Pulse_Width = clock.limits.Min_Pulse_Width;
        record.Max_Pulse_us = clock.limits.Max_Pulse_us;
    }
}

} // namespace qmb
