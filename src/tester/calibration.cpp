/*
 * Moves the calibration between the tester's EEPROM, the host's arrays and the tables in
 * calibration.h. Each record is described once per memory layout, and Read_Record and Write_Record
 * follow the description that Has_New_EEPROM_Layout picks. The readers built on them set defaults
 * first, then read, then restore the signs that the narrow old forms lose. Recall_Calibration runs
 * them to fill the tables, while the array exports run one at a time through Serve. Of the writes,
 * only that of the CSense offsets also updates its table.
 */
#include "tester/calibration.h"

#include <charconv>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "QMB_USB_Driver.h"
#include "common/conversions.h"
#include "common/drive_offset.h"
#include "common/export_guard.h"
#include "common/run_state.h"
#include "tester/eeprom.h"
#include "tester/models.h"
#include "tester/waveform_mode.h"

namespace qmb {
namespace {

using Values = std::span<int32_t>;
using Const_Values = std::span<const int32_t>;

// The order of the values that the host reads and writes.
enum Channel { Drive_Voltage, Spare_1, Spare_2, Sense, Fast_Sense, HV_Monitor, Sensor_1, Sensor_2, Channel_Count };
constexpr size_t Divisor = Channel_Count;
constexpr size_t Scale_Count = Channel_Count + 1;
enum Drive_Value { Numerator, Denominator, Offset, Drive_Value_Count };
constexpr size_t CSense_Count = CSense_Offset_Table.size();

// ---- How a record is stored

enum class Form {
    Words,         ///< 32 bits each, low byte first
    Halves,        ///< 16 bits each, low byte first
    Hex,           ///< Four hexadecimal digits each, with blanks between them
    Hex_And_Blank, ///< The same with a blank at the end
};
constexpr size_t Hex_Digits = 4;

// The value values[order[k]] stands at address + k x Stride(). Only the first `count` entries of
// `order` are used.
struct Stored_Form {
    uint16_t address;
    Form form;
    size_t count;
    /// Which of the host's values stands in each place.
    std::array<uint8_t, Scale_Count> order;

    [[nodiscard]] size_t Stride() const { return form == Form::Words ? 4 : form == Form::Halves ? 2 : Hex_Digits + 1; }
};

struct Record {
    Stored_Form old_layout;
    Stored_Form new_layout;

    [[nodiscard]] const Stored_Form& Stored() const { return Has_New_EEPROM_Layout() ? new_layout : old_layout; }
};

constexpr Record Drive_Correction_Record{{0x0E0, Form::Halves, 3, {0, 1, 2}}, {0x1F30, Form::Words, 3, {0, 1, 2}}};
// In the old layout place 0 holds value 4, so Fast_Sense stands at 0x0EE and Drive_Voltage at
// 0x0F0. The new layout keeps the host's order.
constexpr Record ADC_Scale_Record{{0x0EE, Form::Halves, 9, {4, 0, 1, 2, 3, 5, 6, 7, 8}},
                                  {0x1F00, Form::Words, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}}};
constexpr Record ADC_Offset_Record{{0x1A0, Form::Hex_And_Blank, 6, {3, 0, 5, 6, 7, 4}},
                                   {0x1F40, Form::Words, 8, {0, 1, 2, 3, 4, 5, 6, 7}}};
// The seven offsets are split in two parts. In the old layout entry 3 comes last in part B, so it
// stays 0 on a tester whose part B is not read; in the new layout it belongs to part A.
constexpr Record CSense_Record_A{{0x1C0, Form::Hex, 3, {0, 1, 2}}, {0x1F60, Form::Words, 4, {0, 1, 2, 3}}};
constexpr Record CSense_Record_B{{0x220, Form::Hex, 4, {4, 5, 6, 3}}, {0x1F70, Form::Words, 3, {4, 5, 6}}};
// In the old layout it lies inside CSense_Record_B. The testers in the field were written that way.
constexpr Record Cref_Record{{0x224, Form::Halves, 1, {0}}, {0x1F3C, Form::Words, 1, {0}}};

// The old layout stores a CSense offset that does not fit 16 bits as a tenth, and flags it.
constexpr uint16_t CSense_Flags_Address = 0x1CF;
// The flag word is stored high byte first: entries 4 to 6 have their flags at 0x1CF, entries 0 to
// 3 at 0x1D0.
constexpr std::array<uint16_t, CSense_Count> CSense_Tenth_Flag{0x1, 0x2, 0x4, 0x8, 0x100, 0x200, 0x400};

int32_t Decode(Form form, Const_Bytes field)
{
    if (form == Form::Words || form == Form::Halves)
        return Load_LE<int32_t>(field, 0, field.size());
    std::string_view digits = Text_In(field.first(Hex_Digits));
    // from_chars does not skip blanks itself. A field without digits leaves the value at 0. The
    // result is never negative: fffe comes back as 65534, and the caller has to sign-extend it to
    // -2.
    digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
    uint16_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return value;
}

void Encode(Form form, int32_t value, Bytes field)
{
    if (form == Form::Words) {
        Store_LE<4>(field, 0, value);
    } else if (form == Form::Halves) {
        Store_LE<2>(field, 0, value);
    } else {
        char text[Hex_Digits + 2];
        // A value of -2 becomes fffe and a blank. With the terminator that fills the six bytes,
        // and the copy takes only the five of the stride.
        std::snprintf(text, sizeof text, "%.4x ", static_cast<uint16_t>(value));
        std::copy_n(text, field.size(), field.begin());
    }
}

/// Leaves `values` alone when it fails. `extra` bytes after the record are read along with it.
bool Read_Record(const Record& record, Values values, size_t extra = 0)
{
    const Stored_Form& stored = record.Stored();
    std::vector<uint8_t> bytes(stored.count * stored.Stride() + extra);
    if (Read_Tester_EEPROM(stored.address, bytes) != Error::None)
        return false;
    for (size_t k = 0; k < stored.count; ++k)
        values[stored.order[k]] = Decode(stored.form, Bytes{bytes}.subspan(k * stored.Stride(), stored.Stride()));
    return true;
}

bool Write_Record(const Record& record, Const_Values values)
{
    const Stored_Form& stored = record.Stored();
    std::vector<uint8_t> bytes(stored.count * stored.Stride());
    for (size_t k = 0; k < stored.count; ++k)
        Encode(stored.form, values[stored.order[k]], Bytes{bytes}.subspan(k * stored.Stride(), stored.Stride()));
    // This form has no blank after its last value. For CSense_Record_A the write therefore ends at
    // 0x1CD and leaves 0x1CE as it was.
    if (stored.form == Form::Hex)
        bytes.pop_back();
    return Write_Tester_EEPROM(stored.address, bytes) == Error::None;
}

// ---- The records. A read that fails leaves the defaults.

bool Read_ADC_Scale(Values scale)
{
    std::ranges::fill(scale, 1);
    return Selected_Capabilities().Has_ADC_Scale == 0 || Read_Record(ADC_Scale_Record, scale);
}

bool Read_ADC_Offsets(Values offsets)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    std::ranges::fill(offsets, 0);
    if (tester.Has_ADC_Offsets == 0)
        return true;
    const bool read = Read_Record(ADC_Offset_Record, offsets);

    // The new layout stores the spares too, but they are given as 0 whatever the memory holds.
    offsets[Spare_1] = offsets[Spare_2] = 0;
    // A stored offset is a signed number as wide as its ADC: with 16 bits, 0xFFF0 becomes -16. The
    // zeros left by a failed read pass through unchanged.
    for (const auto& [channel, adc] : {std::pair{Drive_Voltage, tester.Drive_Voltage_ADC},
                                       {Sense, tester.Sense_ADC},
                                       {Fast_Sense, tester.Sense_ADC},
                                       {HV_Monitor, tester.HV_Monitor_ADC},
                                       {Sensor_1, tester.Sensor_1_ADC},
                                       {Sensor_2, tester.Sensor_1_ADC}})
        offsets[channel] = Sign_Extend(offsets[channel], adc.Bits);
    return read;
}

bool Read_Drive_Correction(Values correction)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    correction[Numerator] = correction[Denominator] = 1;
    correction[Offset] = 0;
    if (tester.Has_Drive_DAC_Correction == 0)
        return true;
    const bool read = Read_Record(Drive_Correction_Record, correction);
    // The old layout keeps 16 bits, so the sign has to be restored from the DAC's width. The
    // 32-bit words of the new layout carry it already.
    if (!Has_New_EEPROM_Layout())
        correction[Offset] = Sign_Extend(correction[Offset], tester.Drive.DAC_Bits);
    return read;
}

bool Has_Fast_Sense_Elements()
{
    const int32_t family = Selected_Capabilities().Family;
    return family >= Family_100 && family <= Family_103;
}

bool Read_CSense_Offsets(Values offsets)
{
    std::ranges::fill(offsets, 0);
    if (Selected_Capabilities().Has_CSense_Offsets == 0)
        return true;

    const bool old_layout = !Has_New_EEPROM_Layout();
    // Without the flags an old value cannot be scaled, so a failure here ends the read with every
    // offset at 0.
    std::array<uint8_t, 2> flags{};
    if (old_layout && Read_Tester_EEPROM(CSense_Flags_Address, flags) != Error::None)
        return false;

    // With the extra byte the old layout's read covers 16 bytes, 0x1C0 to 0x1CF. The last of them
    // is not decoded.
    bool read = Read_Record(CSense_Record_A, offsets, old_layout ? 1 : 0);
    if (read && (Has_Fast_Sense_Elements() || Selected_Capabilities().Family == Family_48)) {
        read = Read_Record(CSense_Record_B, offsets);
        Clear_Waveform_Mode();
    }
    // Undoes the storing as a tenth: 40005 was written as 4000 with its flag set, and comes back
    // as 40000.
    for (size_t k = 0; old_layout && k < CSense_Count; ++k)
        offsets[k] = Sign_Extend(offsets[k], 16) * ((Load_BE<uint16_t>(flags) & CSense_Tenth_Flag[k]) != 0 ? 10 : 1);
    return read;
}

/// The host's read of the offsets also takes them into use.
bool Refresh_CSense_Offsets(Values offsets)
{
    if (!Read_CSense_Offsets(offsets))
        return false;
    std::ranges::copy(offsets, CSense_Offset_Table.begin());
    return true;
}

bool Write_CSense_Offsets(Const_Values offsets)
{
    const bool old_layout = !Has_New_EEPROM_Layout();
    const bool both_parts = Has_Fast_Sense_Elements();

    // Works on a copy, because large values are replaced by their tenths below while the table at
    // the end takes the host's own numbers.
    std::array<int32_t, CSense_Count> stored{};
    std::ranges::copy(offsets, stored.begin());
    uint16_t flags = 0;
    for (size_t k = 0; old_layout && k < (both_parts ? CSense_Count : CSense_Record_A.old_layout.count); ++k) {
        if (std::in_range<int16_t>(stored[k]))
            continue;
        // 327679 still fits as 32767, but 327680 gives 32768 and is refused. The loop ends before
        // the first write, so a refusal leaves the memory as it was.
        stored[k] /= 10;
        flags |= CSense_Tenth_Flag[k];
        if (!std::in_range<int16_t>(stored[k]))
            return false; // It would be read back as another number.
    }

    const std::array flag_bytes{Byte_Of(flags, 1), Byte_Of(flags, 0)};
    if (!Write_Record(CSense_Record_A, stored) || (both_parts && !Write_Record(CSense_Record_B, stored)) ||
        (old_layout && Write_Tester_EEPROM(CSense_Flags_Address, flag_bytes) != Error::None))
        return false;
    std::ranges::copy(offsets, CSense_Offset_Table.begin());
    return true;
}

int32_t Read_Cref()
{
    constexpr int32_t no_cref = 1;
    const int32_t base = Selected_Capabilities().Cref_Base;
    std::array<int32_t, 1> rest{};
    // The memory holds only the difference from the base. A base of 1 means that there is no Cref,
    // which gives 0 just as a failed read does. The sum is formed in 64 bits so that it cannot
    // overflow before it is limited.
    return base != no_cref && Read_Record(Cref_Record, rest) ? Saturate(int64_t{base} + rest[0]) : 0;
}

/// The body of an export that reads or writes the host's array of `count` values.
template <typename Value, typename Access>
Error::Code Serve(Value* values, size_t count, Access access)
{
    // A null array gives the same code as a failed access, and the access is not run.
    const bool done = values != nullptr && Guarded(false, [&] { return access(std::span{values, count}); });
    return done ? Error::None : Error::I2C_Write;
}

Error::Code Serve_Write(const int32_t* values, size_t count, const Record& record)
{
    return Serve(values, count, [&](Const_Values given) { return Write_Record(record, given); });
}

} // namespace

const ADC_Channel_Calibration& ADC_Calibration_Table::Selected_Sense() const
{
    return Previous_Fast_Mode ? fast_sense : normal_sense;
}

void Recall_Calibration()
{
    // Each reader sets its defaults again at the start, so a second try does not build on what the
    // first one left.
    const auto twice = [](auto read) {
        constexpr int tries = 2;
        for (int attempt = 0; attempt < tries; ++attempt)
            if (read())
                return true;
        return false;
    };
    // Stays false until all four records are through, so that the result for the tester selected
    // before is not taken for this one's.
    Calibration_Recalled = false;
    const bool csense = twice([] { return Read_CSense_Offsets(CSense_Offset_Table); });

    std::array<int32_t, Scale_Count> scale{};
    const bool scale_read = twice([&] { return Read_ADC_Scale(scale); });
    // The divisor must not be 0, since raw counts are divided by it. All nine values become 1, not
    // just the divisor, so that a count passes as raw x 1 / 1 - offset. This does not count as a
    // failed read.
    if (scale[Divisor] == 0) // The memory of a tester that was never calibrated.
        scale.fill(1);
    std::array<int32_t, Channel_Count> offsets{};
    const bool offsets_read = twice([&] { return Read_ADC_Offsets(offsets); });
    const auto of = [&](Channel channel) { return ADC_Channel_Calibration{scale[channel], offsets[channel]}; };
    ADC_Calibration = {.drive_voltage = of(Drive_Voltage),
                       .normal_sense = of(Sense),
                       .fast_sense = of(Fast_Sense),
                       .hv_monitor = of(HV_Monitor),
                       .sensor_1 = of(Sensor_1),
                       .sensor_2 = of(Sensor_2),
                       .divisor = scale[Divisor]};

    std::array<int32_t, Drive_Value_Count> correction{};
    const bool correction_read = twice([&] { return Read_Drive_Correction(correction); });
    Drive_DAC_Correction = {correction[Numerator], correction[Denominator]};
    Drive_Offset = correction[Offset];
    Calibration_Recalled = csense && scale_read && offsets_read && correction_read;
}

} // namespace qmb

using namespace qmb;

int32_t QMB_CALL Read_Tester_ADC_Scale(int32_t values[9])
{
    return Serve(values, Scale_Count, Read_ADC_Scale);
}

// Only the memory is written: ADC_Calibration keeps its scales until the next Recall_Calibration.
int32_t QMB_CALL Write_Tester_ADC_Scale(const int32_t values[9])
{
    return Serve_Write(values, Scale_Count, ADC_Scale_Record);
}

int32_t QMB_CALL Read_Tester_ADC_Offsets(int32_t values[8])
{
    return Serve(values, Channel_Count, Read_ADC_Offsets);
}

int32_t QMB_CALL Write_Tester_ADC_Offsets(const int32_t values[8])
{
    return Serve_Write(values, Channel_Count, ADC_Offset_Record);
}

int32_t QMB_CALL Read_Tester_Drive_Dac_Correction(int32_t values[3])
{
    return Serve(values, Drive_Value_Count, Read_Drive_Correction);
}

int32_t QMB_CALL Write_Tester_Drive_Dac_Correction(const int32_t values[3])
{
    return Serve_Write(values, Drive_Value_Count, Drive_Correction_Record);
}

int32_t QMB_CALL Read_Tester_CSense_Offsets(int32_t values[7])
{
    return Serve(values, CSense_Count, Refresh_CSense_Offsets);
}

int32_t QMB_CALL Write_Tester_CSense_Offsets(const int32_t values[7])
{
    return Serve(values, CSense_Count, Write_CSense_Offsets);
}

int32_t QMB_CALL Retrieve_Cref()
{
    return Guarded(0, Read_Cref);
}

void QMB_CALL Recall_Calibration_Values_from_EEPROM()
{
    Guarded(Recall_Calibration);
}
