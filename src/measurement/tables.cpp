#include "measurement/tables.h"

#include <algorithm>

#include "common/buffers.h"
#include "common/drive_offset.h"
#include "measurement/drive_code.h"
#include "tester/models.h"

namespace qmb {

Table Table_Area()
{
    return Work_Buffer.first(Work_Buffer.size() - Max_Stream_Entries);
}

Records Record_Area()
{
    return Data_Buffer.first(Data_Buffer.size() - Max_Stream_Entries);
}

Table Compensation_Table_Area()
{
    return Work_Buffer.last(Max_Stream_Entries);
}

Records Compensation_Record_Area()
{
    return Data_Buffer.last(Max_Stream_Entries);
}

Word_Bits::Word_Bits()
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    zero_volts = DAC_Field(tester.Drive, -int64_t{Drive_Offset});
    open = tester.Integrator_Open_Bits;
    closed = tester.Integrator_Closed_Bits;
    sample = tester.Sample_Bits;
    skip = tester.Skip_Bits;
    sync = tester.Sync_Output_Bit & Sync_Output_Mask;
    mask = tester.Drive.Control_Bits_Mask;
}

std::optional<Sweep> Sweep::Lay_Out(int64_t words, int64_t points)
{
    if (words > std::ssize(Table_Area()) / 2 || points > std::ssize(Record_Area()) / 2)
        return std::nullopt;
    const auto word_count = static_cast<size_t>(words);
    const auto point_count = static_cast<size_t>(points);
    return Sweep{.control = Table_Area().first(word_count),
                 .drive = Table_Area().subspan(word_count, word_count),
                 .reference = Record_Area().first(point_count),
                 .measured = Record_Area().subspan(point_count, point_count)};
}

void Build_Lead_In(Table table, uint32_t integrator)
{
    const Word_Bits bits;
    std::ranges::fill(table.first(Table_Lead_In_Words), bits.zero_volts | bits.skip | integrator);
    table.front() = bits.zero_volts | bits.skip | bits.closed;
}

void Build_Steady_Words(Table table, int32_t interval, uint32_t integrator, uint32_t point_bits)
{
    const Word_Bits bits;
    const Table points = table.subspan(Table_Lead_In_Words, table.size() - Steady_Extra_Words);
    const Table tail = table.last(Steady_Extra_Words - Table_Lead_In_Words);

    Build_Lead_In(table, integrator);
    for (size_t k = 0; k < points.size(); ++k)
        points[k] = bits.zero_volts | integrator | point_bits | ((k + 1) % interval == 0 ? bits.sample : bits.skip);
    std::ranges::fill(tail, bits.zero_volts | bits.closed);
    tail.front() = bits.zero_volts | integrator | bits.sample;
    std::ranges::fill(points.last(std::max(Selected_Capabilities().Words_Per_Point - interval, 0)), tail.front());
}

void Delay_Low_Bits(Table drive)
{
    const int32_t delayed_bits = Selected_Capabilities().Delayed_Low_Bits;
    if (delayed_bits <= 0)
        return;
    const uint32_t low = (1U << delayed_bits) - 1;
    const uint32_t high = 0xFFFF & ~low;
    for (size_t k = drive.size() - 1; k > 0; --k)
        drive[k] = (drive[k - 1] & low) | (drive[k] & high);
}

} // namespace qmb
