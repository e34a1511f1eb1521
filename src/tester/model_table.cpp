/*
 * Holds fixed data about tester hardware and picks from it by USB product, board version and
 * waveform mode. A lookup returns the first row of the model table that fits, and the caller
 * expands it into a capability record. Board corrections are small functions that the caller then
 * runs on that record, each one that fits the product, version and twin. Timing depends on the
 * product alone and is looked up in a table of its own. All of the tables are constant, so the
 * spans and references handed out stay valid and nothing here keeps state between calls.
 */
#include "tester/model_table.h"

#include <algorithm>
#include <iterator>

namespace qmb {
namespace {

// Full scale, bits, the DAC's full scale, control bits, sync bit.
constexpr Model_Drive Drive_120{9870, 12, 9870, 0xF000, 1};
// With 12 bits the record gets an XOR value of 0x800 and a mask of 0xFFF, so the control bits
// 0xF000 lie just above the DAC value.
constexpr Model_Drive Drive_20V{20000, 12, 20000, 0xF000, 1};
constexpr Model_Drive Drive_133{1, 12, 1, 0xF000, 1};
// The DAC reaches 10500 mV for a full scale of 10001 mV, which leaves 499 mV of headroom.
constexpr Model_Drive Drive_90{10001, 12, 10500, 0x7000, 1};
constexpr Model_Drive Drive_80{10000, 12, 10000, 0xF000, 1};
// The full scale is negative in both places, so the sign has to be kept when either is changed.
// With 14 bits the XOR value is 0x2000 and the mask 0x3FFF, and the control bits start at 0x4000.
constexpr Model_Drive Drive_Inverted{-10000, 14, -10000, 0xC000, 1};
constexpr Model_Drive Drive_100V{100000, 14, 100000, 0xC000, 1};
// Here the sync bit is the topmost of the control bits, not bit 0 as in the drives above.
constexpr Model_Drive Drive_45{10000, 12, 10000, 0xF000, 0x8000};
constexpr Model_Drive Drive_16{10000, 16, 10000, 0x70000, 0x40000};
// These are the figures that the corrections give to a 0xFE6C board from version 6 on: 10001 mV of
// full scale and 10091 mV for the DAC.
constexpr Model_Drive Drive_16_Wide{10001, 16, 10091, 0x70000, 0x40000};

// The unit of a clock becomes Timebase_Unit_A (fast) or Timebase_Unit_B (slow) of the record; 0
// marks the clock that this sequencer has no unit for.
constexpr Model_Sequencer Slow_Only{.fast_unit = 0, .slow_unit = 25, .tick = 1000, .fast_mode_threshold = 3899};
constexpr Model_Sequencer Fast_Only{.fast_unit = 25, .slow_unit = 0, .tick = 1000, .fast_mode_threshold = 60000};
constexpr Model_Sequencer Sequencer_45{.fast_unit = 100, .slow_unit = 25, .tick = 2000, .fast_mode_threshold = 65535};
// The only sequencer that sets the last two fields; the others keep their zeros and so have
// neither a second wait nor a segment option.
constexpr Model_Sequencer Pipelined{.fast_unit = 1,
                                    .slow_unit = 25,
                                    .tick = 1000,
                                    .fast_mode_threshold = 10000,
                                    .fast_clock_second_wait = 1,
                                    .fast_clock_segment_option = 4};

// Highest level with the tester's own drive, highest level at all; gains; sense elements; range values.
// clang-format off
constexpr Model_Levels Levels_120{1, 1,
    {-11015453, -1001405},
    {1100000},
    {10000, 10000}};
constexpr Model_Levels Levels_110{2, 2,
    {-11015453, -1001405, -100000},
    {1100000},
    {10000, 10000, 10000}};
// Level 3 is the highest with the tester's own drive and level 5 the highest at all, so six gains
// are given, for levels 0 to 5. The places left over in the arrays are zero and are copied into
// the record as such.
constexpr Model_Levels Levels_80{3, 5,
    {-1000000, -1000000, -100000, -10000, -1000, -100},
    {100000, 4800000},
    {8000, 8000, 800000, 800000, 800000, 800000}};
constexpr Model_Levels Levels_70{4, 4,
    {-50000000, -10000000, -1000000, -100000, -5000},
    {4700000},
    {8600, 8600, 8600, 8600, 8600}};
constexpr Model_Levels Levels_50{1, 1,
    {-1000000, -1000000},
    {50000, 1050000},
    {10, 10}};
constexpr Model_Levels Levels_51{1, 1,
    {-1000000, -1000000},
    {100000, 1100000},
    {10, 10}};
constexpr Model_Levels Levels_45{5, 7,
    {-1000000, -1000000, -1000000, -100000, -10000, -1000, -100, -10},
    {100000, 1100000, 5800000},
    {8000, 8000, 8000, 8000, 8000, 8000, 8000, 8000}};
constexpr Model_Levels Levels_46{2, 2,
    {-1000000, -1000000, -1000000},
    {10000, 110000, 1110000},
    {8000, 8000, 8000}};
constexpr Model_Levels Levels_48{5, 7,
    {-10000000, -10000000, -10000000, -1000000, -100000, -10000, -1000, -100},
    {50000, 550000, 5250000},
    {80, 80, 800, 8000, 80000, 800000, 8000000, 8000000}};
// Level 10 is the highest, so the gains and range values fill all 11 places; a further level would
// need larger arrays in Model_Levels.
constexpr Model_Levels Levels_100{8, 10,
    {-100000000, -10000000, -10000000, -10000000, -1000000, -100000, -10000, -1000, -100, -10, -1},
    {50000, 550000, 5250000},
    {80, 80, 800, 8000, 80000, 800000, 8000000, 8000000, 8000000, 8000000, 8000000}};
constexpr Model_Levels Levels_101{8, 10,
    {-10000000, -10000000, -10000000, -10000000, -1000000, -100000, -10000, -1000, -100, -10, -1},
    {10000, 60000, 560000, 5260000},
    {80, 80, 80, 800, 8000, 80000, 800000, 8000000, 8000000, 8000000, 8000000}};
constexpr Model_Levels Fast_Levels_100{4, 6,
    {-1000000, -91880, -1000000, -100000, -10000, -1000, -100},
    {50000, 4750000},
    {80, 80, 800, 8000, 80000, 80000, 80000}};
// Corrections overwrite some of these gains by index: place 3 for versions 2 to 5, places 0 to 3
// from version 7 on. A change in the order of the gains has to be made there too.
constexpr Model_Levels Fast_Levels_101{3, 5,
    {-1000000, -90075, -9902, -10000, -10000, -1000, -100},
    {50000, 4750000},
    {80, 80, 800, 8000, 80000, 80000, 80000}};
constexpr Model_Levels Fast_Levels_102{3, 5,
    {-1000000, -100000, -10000, -10000, -1000, -1000, -100},
    {50000, 4750000},
    {80, 80, 800, 8000, 80000, 80000, 80000}};

constexpr unsigned Sense_Only = Stored_CSense_Offsets;
constexpr unsigned Trimmed = Stored_CSense_Offsets | Second_Compensation_DAC;
// For models whose row has the new EEPROM layout at every version. Products that got it with a
// later board have plain Trimmed in their row and the flag set by New_EEPROM_Board.
constexpr unsigned Trimmed_New = Trimmed | New_EEPROM_Layout;
constexpr unsigned Trimmed_Scaled = Trimmed | Stored_ADC_Scale;
// Unlike Trimmed_Scaled, this has no stored sense offsets, which is what sets version 1 of 0xFE67
// apart from its other versions.
constexpr unsigned Scaled = Stored_ADC_Scale | Second_Compensation_DAC;
constexpr int32_t Any = Model_Key::Any_Version;
constexpr Model_Key::Mode Fast = Model_Key::Fast_Mode;

// The first fit wins, so rows with a version or Fast stand above the general row of their product.
// In fast mode, 0xFE6C version 0 takes the family-100 fast row, while version 3 passes both
// version 0 rows and takes the family-101 fast row. A row's position is also the index of its
// built record, and the number of rows must equal Tester_Model_Count or the conversion to the
// fixed-size span does not compile.
constexpr Tester_Model Model_Table[] = {
    // product, version, mode  family  drive           sequencer     levels           longest us  Cref   features
    {{0xFE01},            Family_120, Drive_120,      Slow_Only,    Levels_120,       1100000,       0, 0},
    {{0xFE02},            Family_110, Drive_20V,      Slow_Only,    Levels_110,       1100000,       0, 0},
    {{0xFE03},            Family_133, Drive_133,      Slow_Only,    Levels_120,       1100000,       0, 0},
    {{0xFE64},            Family_90,  Drive_90,       Slow_Only,    Levels_80,       11000000, 1000000, Trimmed_New},
    {{0xFE65},            Family_80,  Drive_80,       Slow_Only,    Levels_80,       11000000,       0, Trimmed},
    {{0xFE66},            Family_70,  Drive_20V,      Slow_Only,    Levels_70,        1500000,       0, 0},
    {{0xFE67, 1},         Family_50,  Drive_Inverted, Pipelined,    Levels_50,         110000,       0, Scaled},
    {{0xFE67},            Family_50,  Drive_Inverted, Pipelined,    Levels_50,         110000,       0, Trimmed_Scaled},
    {{0xFE68},            Family_60,  Drive_Inverted, Pipelined,    Levels_50,         110000,       0, Trimmed_Scaled},
    {{0xFE69},            Family_51,  Drive_100V,     Pipelined,    Levels_51,         110000,       0, Trimmed_Scaled},
    {{0xFE6A, 1},         Family_45,  Drive_45,       Sequencer_45, Levels_45,       11000000, 1000000, Sense_Only},
    {{0xFE6A},            Family_45,  Drive_45,       Sequencer_45, Levels_45,       11000000, 1000000, Sense_Only},
    {{0xFE6B, 1},         Family_46,  Drive_45,       Sequencer_45, Levels_46,       11000000,       0, Sense_Only},
    {{0xFE6B},            Family_46,  Drive_45,       Sequencer_45, Levels_46,       11000000,       0, Sense_Only},
    {{0xFE6D},            Family_48,  Drive_16_Wide,  Fast_Only,    Levels_48,       61000000, 1000000, Trimmed_New},
    {{0xFE6C, 0, Fast},   Family_100, Drive_16,       Fast_Only,    Fast_Levels_100, 31000000, 1000000, Trimmed},
    {{0xFE6C, 0},         Family_100, Drive_16,       Fast_Only,    Levels_100,      31000000, 1000000, Trimmed},
    {{0xFE6E, Any, Fast}, Family_102, Drive_16_Wide,  Fast_Only,    Fast_Levels_102, 31000000, 1000000, Trimmed_New},
    {{0xFE6E},            Family_102, Drive_16_Wide,  Fast_Only,    Levels_101,      31000000, 1000000, Trimmed_New},
    {{0xFE73, Any, Fast}, Family_103, Drive_16_Wide,  Fast_Only,    Fast_Levels_102, 31000000, 1000000, Trimmed_New},
    {{0xFE73},            Family_103, Drive_16_Wide,  Fast_Only,    Levels_101,      31000000, 1000000, Trimmed_New},
    {{0xFE6C, Any, Fast}, Family_101, Drive_16,       Fast_Only,    Fast_Levels_101, 31000000, 1000000, Trimmed},
    {{0xFE6C},            Family_101, Drive_16,       Fast_Only,    Levels_101,      31000000, 1000000, Trimmed},
};
// clang-format on

/// The row that also stands for every unknown product.
constexpr Model_Key Unknown_Product{0xFE6C};
// Find_Tester_Model dereferences the result of this search without a check, so the row has to
// exist. The whole key is compared, including any version and any mode, so the fast and version 0
// rows of the same product do not match.
static_assert(std::ranges::find(Model_Table, Unknown_Product, &Tester_Model::key) != std::end(Model_Table));

// What the boards of later versions changed. The compensation DACs of early boards trim with a tenth of the voltage
// through a tenth of the resistance.
void Set_Source(Tester_Compensation_DAC& dac, int32_t full_scale_mv, int32_t resistance_ohm)
{
    dac.Full_Scale_mV = full_scale_mv;
    dac.Resistance_Ohm = resistance_ohm;
}

// 455 mV through 50 megohms is 9.1 nA, close to the 10 nA that the later boards get from 5000 mV
// through 500 megohms.
void Early_Fine_Compensation(Tester_Capability_Record& record)
{
    Set_Source(record.Compensation_DAC_1, 455, 50'000'000);
}

void Fine_Compensation(Tester_Capability_Record& record)
{
    Set_Source(record.Compensation_DAC_1, 5000, 500'000'000);
}

// A hundredth of the fine resistance gives a hundred times the current: 0.91 uA here, and 1 uA
// with the later parts.
void Early_Coarse_Compensation(Tester_Capability_Record& record)
{
    Set_Source(record.Compensation_DAC_2, 455, 500'000);
}

void Coarse_Compensation(Tester_Capability_Record& record)
{
    Set_Source(record.Compensation_DAC_2, 5000, 5'000'000);
}

void Drive_Of_9999_mV(Tester_Capability_Record& record)
{
    // Drive and Output each hold a full scale, and both are written together so that they stay
    // equal. The row of 0xFE6C says 10000, which only its version 0 keeps.
    record.Drive.Full_Scale_mV = record.Output.Full_Scale_mV = 9999;
}

void Drive_Of_10001_mV(Tester_Capability_Record& record)
{
    record.Drive.Full_Scale_mV = record.Output.Full_Scale_mV = 10001;
}

/// The new EEPROM layout came with a drive DAC that has some headroom.
void New_EEPROM_Board(Tester_Capability_Record& record)
{
    record.New_EEPROM_Layout = 1;
    // The full scale itself is left alone: a 0xFE65 board keeps 10000 mV and has 91 mV of
    // headroom, a 0xFE6C board has 10001 mV and 90 mV.
    record.Drive.DAC_Full_Scale_mV = record.Output.DAC_Full_Scale_mV = 10091;
}

void Long_Tables_And_Fast_Amplifiers(Tester_Capability_Record& record)
{
    // This is the limit of the fast clock; Clock_Of takes that of the slow clock from
    // Slow_Clock_Points, which stays as it was.
    record.Max_Points = 32020;
    record.Output.Max_Table_Words = 32000;
    // The loop runs over pointers so that it changes the record's own two amplifiers and not
    // copies of them.
    for (Tester_Amplifier_Limits* amplifier : {&record.Amplifier_100V, &record.Amplifier_200V}) {
        amplifier->Rise_Time = amplifier->Min_Pulse_Width = 400;
        amplifier->Bandwidth_Hz = amplifier->Maximum_Frequency_Hz = 50000;
    }
}

void Lowered_Fast_Gain_3(Tester_Capability_Record& record)
{
    // The row of the fast twin has -10000 at this place. Versions 1 and 6 keep that value.
    record.Amplification_Gain_Table[3] = -100000;
}

void Version_7_Fast_Gains(Tester_Capability_Record& record)
{
    // Only places 0 to 3 are replaced; the gains from place 4 on stay those of the row, which
    // differ between 0xFE6C and the other two products.
    std::ranges::copy(std::array{-1000000, -1000000, -100000, -10000}, record.Amplification_Gain_Table);
}

constexpr Board_Key::Twin Fast_Twin = Board_Key::Fast_Twin;
constexpr Board_Key::Twin Normal_Twin = Board_Key::Normal_Twin;
// Named only where a twin follows it, since the twin comes after the last version in the key. It
// is the largest 16-bit value, so no version lies beyond it.
constexpr int32_t Last = Board_Key::Last_Version;

// clang-format off
constexpr Board_Correction Board_Correction_Table[] = {
    // product, versions, twin       what the boards of those versions have
    {{0xFE65, 0, 5},                 Early_Fine_Compensation},
    {{0xFE65, 0, 5},                 Early_Coarse_Compensation},
    {{0xFE65, 6},                    Fine_Compensation},
    {{0xFE65, 6},                    Coarse_Compensation},
    {{0xFE65, 7},                    New_EEPROM_Board},
    // Version 0 of 0xFE6C is the family-100 tester, whose boards were never changed.
    {{0xFE6C, 1, 3},                 Early_Fine_Compensation},
    {{0xFE6C, 1, 3, Fast_Twin},      Early_Coarse_Compensation},
    {{0xFE6C, 1, 3, Normal_Twin},    Coarse_Compensation},
    {{0xFE6C, 4},                    Fine_Compensation},
    {{0xFE6C, 4},                    Coarse_Compensation},
    {{0xFE6C, 1, 5},                 Drive_Of_9999_mV},
    {{0xFE6C, 6},                    Drive_Of_10001_mV},
    {{0xFE6C, 2, 5, Fast_Twin},      Lowered_Fast_Gain_3},
    {{0xFE6C, 6},                    New_EEPROM_Board},
    {{0xFE6C, 6},                    Long_Tables_And_Fast_Amplifiers},
    {{0xFE6C, 7, Last, Fast_Twin},   Version_7_Fast_Gains},
    {{0xFE6E, 7, Last, Fast_Twin},   Version_7_Fast_Gains},
    {{0xFE73, 7, Last, Fast_Twin},   Version_7_Fast_Gains},
};
// clang-format on

// clang-format off
// The columns: Max_Drive_mV, Drive_Step_mV, Max_Amplified_mV, Amplified_Step_mV, Host_Limits_4, Rise_Time;
// then Host_Limits_10, Min_Pulse_Width, Bandwidth_Hz, Host_Limits_17.
constexpr Tester_Timing_Record Timing_45{
     10000,   4, 200000,  80, {10000,   50000,    30000, 125000, 1000},    5000,
    {30000, 200000, 30000, 100000, 10000}, 1000000,     5000, {1, 1000,  5000, 1, 1, 32}};
constexpr Tester_Timing_Record Timing_50{
      8000,   4,   8000,   4, {   10,      50,    30000,  10000,   10},       4,
    {30000,  10000, 30000, 100000,    10},   20000, 10000000, {1, 1000,     4, 1, 1, 32}};
// Used for every product without a row below, which includes known ones: 0xFE03, 0xFE6C, 0xFE6E
// and 0xFE73. A row added for one of them replaces these values for all its versions.
constexpr Tester_Timing_Record Default_Timing{
     10000,   0, 200000,   6, {30000,    1000, 40000000,  14000, 1000},      50,
    {30000,  10000, 30000, 100000, 30000},  100000,  2500000, {1, 1000,    20, 1, 1, 32}};

/// Every version of a product has the same timing.
constexpr struct Timing_Row {
    uint16_t product;
    Tester_Timing_Record record;
} Timing_Table[] = {
    {0xFE01, { 10000,   4,  10000,   4, { 1000, 1000000,    30000,  10000, 1000}, 1000000,
              {30000,  10000, 30000, 100000,  1000}, 1000000,      100, {1, 1000,    10, 2, 1, 32}}},
    {0xFE02, { 20000,   8,  20000,   8, { 1000, 1000000,    30000,  10000, 1000}, 1000000,
              {30000,  10000, 30000, 100000,  1000}, 1000000,      100, {1, 1000,    10, 1, 1, 32}}},
    {0xFE64, { 10500,   4, 204000,   4, { 8000,  100000,    30000,  62000, 1000},   50000,
              {30000,  62000, 30000, 125000,  8000},  100000,     2000, {1, 1000, 50000, 1, 1, 32}}},
    {0xFE65, { 10000,   4,  10000,   4, { 8000,  500000,    30000,  62000, 1000},   50000,
              {30000,  62000, 30000, 125000,  8000},  100000,    50000, {1, 1000,  5000, 1, 1, 32}}},
    {0xFE66, { 10000,   4,  10000,   4, { 1600,  500000,    30000,  80000,  100},   50000,
              {30000,  10000, 30000, 100000,  1600},  100000,    50000, {1, 1000,  5000, 1, 1, 32}}},
    {0xFE67, Timing_50},
    {0xFE68, Timing_50},
    {0xFE69, {100000,  49, 100000,  49, {   10,    1000,    30000,  10000,   10},     500,
              {30000,  10000, 30000, 100000,    10},   20000,   100000, {1, 1000,   500, 1, 1, 32}}},
    {0xFE6A, Timing_45},
    {0xFE6B, Timing_45},
    {0xFE6D, { 10090,   1, 201800,   2, {10000,   20000, 40000000,  14000, 1000},    1000,
              {30000,  10000, 30000, 100000, 30000},  100000,   250000, {1, 1000,  5000, 2, 1, 32}}},
};
// clang-format on

} // namespace

// Unlike the model rows, all corrections that fit are applied, not just the first. A 0xFE65 board
// of version 7 gets the fine, the coarse and the EEPROM correction. If two that fit ever write the
// same word, the later row wins.
std::span<const Board_Correction> Board_Corrections()
{
    return Board_Correction_Table;
}

std::span<const Tester_Model, Tester_Model_Count> Tester_Models()
{
    return Model_Table;
}

// The result refers to an element of Model_Table itself. Look_Up_Record keeps its address and
// subtracts the start of the table to find the built record, so a copy would not do.
const Tester_Model& Find_Tester_Model(uint16_t product, uint16_t version, bool fast_mode)
{
    const auto fits = [&](const Model_Key& key) {
        // A row without Fast also fits in fast mode, so a product with no fast row, such as
        // 0xFE65, has one row for both modes. The 16-bit version is widened before the comparison,
        // so even 0xFFFF is not mistaken for Any, which is -1.
        return key.product == product && (key.version == Any || key.version == version) &&
               (key.mode != Fast || fast_mode);
    };
    const Tester_Model* row = std::ranges::find_if(Model_Table, fits, &Tester_Model::key);
    // An unknown product gets the normal row even in fast mode. Its own product number is still
    // used for the corrections and the timing, so it gets none of the 0xFE6C corrections, and
    // Default_Timing.
    if (row == std::end(Model_Table))
        row = std::ranges::find(Model_Table, Unknown_Product, &Tester_Model::key);
    return *row;
}

const Tester_Timing_Record& Find_Timing_Record(uint16_t product)
{
    const auto* row = std::ranges::find(Timing_Table, product, &Timing_Row::product);
    // Both branches name stored objects of the same type, so the reference is to a table entry or
    // to Default_Timing and not to a temporary.
    return row == std::end(Timing_Table) ? Default_Timing : row->record;
}

} // namespace qmb
