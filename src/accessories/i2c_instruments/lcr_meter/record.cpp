/*
 * Keeps the one record that the host and the meter's code share, and moves the calibration between
 * it and the meter's memory. One layout of positions and fields serves both directions; the two
 * counts are handled apart, because the positions depend on them. Set_Defaults forgets the
 * calibration, Load_Calibration brings it in, and a flag tells Write_Calibration and Is_Calibrated
 * whether the record has been filled from the meter.
 */
#include "accessories/i2c_instruments/lcr_meter/record.h"

#include <algorithm>

#include "accessories/bus/addresses.h"
#include "accessories/i2c_instruments/bridge.h"
#include "accessories/i2c_instruments/divider.h"
#include "accessories/i2c_instruments/identity.h"
#include "accessories/i2c_instruments/memory_layout.h"
#include "common/load_state.h"

namespace qmb::lcr {
namespace {

constexpr int8_t Max_Count = 8;
constexpr int32_t Uncalibrated_Ohms = 2'000'000'000;

// In the memory a count of ranges is followed by that many values, and then a count of pairs by that many pairs.
constexpr size_t Range_Count_Position = 40;
constexpr size_t Fixed_Words_Position = 90;

// A negative count becomes 0, so a byte of 0xFF in the memory, which is -1, gives no entries; 9
// becomes 8.
int8_t Clamped(int8_t count)
{
    return std::clamp<int8_t>(count, 0, Max_Count);
}

size_t Pair_Count_Position(int8_t ranges)
{
    // With 4 ranges this is 40 + 1 + 16 = 57.
    return Range_Count_Position + 1 + ranges * sizeof(int32_t);
}

size_t Pair_Position(int8_t ranges, int pair)
{
    // Given the number of pairs, this is the end of the last one: 4 ranges and 4 pairs give 57 + 1
    // + 32 = 90.
    return Pair_Count_Position(ranges) + 1 + pair * 2 * sizeof(int32_t);
}

/// Without the two counts, which decide it.
Memory_Layout Calibration_Layout(int8_t ranges, int8_t pairs)
{
    Memory_Layout layout{
        {Instrument_Memory::Name, Meter.Name},
        {Instrument_Memory::Revision_Text, Meter.Revision_Text},
        {Fixed_Words_Position, Meter.Vout1_Calibration},
        {102, Meter.Vout2_Calibration},
        {114, Meter.ADC_Calibration},
        {122, Meter.Pulse_Delay_Limits},
        {134, Meter.Pulse_Time_Limits},
    };
    for (int k = 0; k < ranges; ++k)
        layout.emplace_back(Range_Count_Position + 1 + k * sizeof(int32_t), Meter.Range_Ohms[k]);
    for (int k = 0; k < pairs; ++k) {
        // In the memory the two halves of a pair lie together, while the record has them in
        // separate arrays.
        layout.emplace_back(Pair_Position(ranges, k), Meter.Pair_First[k]);
        layout.emplace_back(Pair_Position(ranges, k) + sizeof(int32_t), Meter.Pair_Second[k]);
    }
    return layout;
}

void Put_Defaults(KVT_5521_LCR_Record& record)
{
    Mark_Not_Attached(record, Bus_Address::LCR_Meter);
    record.Range_Count = 0;
    std::ranges::fill(record.Range_Ohms, Uncalibrated_Ohms);
    record.Pair_Count = 0;
    std::ranges::fill(record.Pair_First, 0);
    std::ranges::fill(record.Pair_Second, 0);

    record.Relays = All_Relays_Released;
    record.Converter_Clock = Fastest_Clock;
    record.Temperature = -273.0;
    record.Vout1_Calibration = {.Gain = 1};
    record.Vout2_Calibration = {.Gain = 1};
    record.ADC_Calibration = {.Gain = 1};
    // This replaces the whole struct, so Cycles and Clocks are carried over by name, and members
    // not named become zero.
    record.Counter = {.Cycles = record.Counter.Cycles,
                      .Clocks = record.Counter.Clocks,
                      .Control = Divider::Initial,
                      .Prescale = 1,
                      .Max_Gates = 90,
                      .Enough_Clocks = 25'000,
                      .Status = 3};
    record.Pulse_Delay_Limits = {.Minimum = 10, .Maximum = 65'000, .Base = 7};
    record.Pulse_Time_Limits = {.Minimum = 120, .Maximum = 65'000, .Base = 11};
    Bridge{Bus_Address::LCR_Meter, record.Transfer_Area}.Fill_With_Placeholders();
}

KVT_5521_LCR_Record Record_At_Load() noexcept
{
    // Zeroed first, as Put_Defaults leaves some fields alone, the readings among them.
    KVT_5521_LCR_Record record{};
    Put_Defaults(record);
    return record;
}

} // namespace

KVT_5521_LCR_Record Meter = Record_At_Load();
bool Calibration_Read = false;
// Defined after the two objects that it is given, so that both are initialised before it.
const Load_State Meter_State{Meter, Calibration_Read};

bool Is_Identified()
{
    return Meter.Serial != 0;
}

bool Is_Calibrated()
{
    return Calibration_Read;
}

void Set_Defaults()
{
    Put_Defaults(Meter);
    Calibration_Read = false;
    Clear_Readings();
}

void Clear_Readings()
{
    std::ranges::fill(Meter.Real, 0.0);
    std::ranges::fill(Meter.Imaginary, 0.0);
    std::ranges::fill(Meter.Reference_Real, 0.0);
    std::ranges::fill(Meter.Reference_Imaginary, 0.0);
}

int Range_Count()
{
    return Clamped(Meter.Range_Count);
}

void Load_Calibration(Const_Bytes memory)
{
    // The order matters: the range count fixes where the pair count lies, and both fix the layout.
    // The flag is set last, once the values are in.
    Meter.Range_Count = Clamped(Load_LE<int8_t>(memory, Range_Count_Position));
    Meter.Pair_Count = Clamped(Load_LE<int8_t>(memory, Pair_Count_Position(Meter.Range_Count)));
    Unpack(Calibration_Layout(Meter.Range_Count, Meter.Pair_Count), memory);
    Calibration_Read = true;
}

Error::Code Write_Calibration()
{
    // The image would carry the defaults over the meter's own name, revision and calibration.
    if (!Calibration_Read)
        return Error::LCR_Internal_Write_Failed;
    // Clamped again, because the host can write to the record after it was loaded.
    const int8_t ranges = Clamped(Meter.Range_Count);
    const int8_t pairs = Clamped(Meter.Pair_Count);
    // Pairs that reach past byte 90 would run into the fixed words. With 8 ranges, 2 pairs end at
    // 40 + 1 + 32 + 1 + 16 = 90 and fit; a third is refused.
    if (Pair_Position(ranges, pairs) > Fixed_Words_Position)
        return Error::LCR_Invalid_Command;

    std::vector<uint8_t> image = Pack(Calibration_Layout(ranges, pairs), Bridge::Memory_Size);
    // The layout leaves the counts out, so they are put in here; a later load needs them to know
    // how many values follow.
    image[Range_Count_Position] = ranges;
    image[Pair_Count_Position(ranges)] = pairs;
    return Bridge{Bus_Address::LCR_Meter, Meter.Transfer_Area}.Write_Memory(image);
}

} // namespace qmb::lcr
