#include "tester/read_back.h"

#include "common/amplifier_state.h"
#include "common/bytes.h"
#include "common/conversions.h"
#include "common/run_state.h"
#include "tester/calibration.h"
#include "tester/dispatch.h"
#include "tester/models.h"
#include "tester/record_transfer.h"

namespace qmb {
namespace {

/// The place of a channel in a record. The sense input is always first and the drive second.
using Slot = size_t;
constexpr Slot Sense_Slot = 0;
constexpr Slot Drive_Slot = 1;
constexpr Slot Absent = ~Slot{0};

struct Record_Format {
    size_t channels;
    size_t value_bytes;
    uint32_t value_mask;
    uint32_t value_xor = 0;
    bool mirrored = false;
    bool addressed = false; ///< The tester keeps a record for every stream entry.
    Slot hv_monitor = Absent;
    Slot sensor_1 = Absent;
    Slot sensor_2 = Absent;

    [[nodiscard]] size_t Size() const { return channels * value_bytes; }

    /// The code in a slot. `Width` and `Mirrored` are those of the format, known when it is compiled, since every
    /// channel of every point is read so.
    template <size_t Width, bool Mirrored>
    [[nodiscard]] int32_t Value(Const_Bytes record, Slot slot) const
    {
        if (slot == Absent)
            return 0;
        const auto value = Load_LE<uint32_t>(record, slot * Width, Width);
        return static_cast<int32_t>(((Mirrored ? Reverse_Bits_In_Bytes(value) : value) & value_mask) ^ value_xor);
    }
};

Record_Format Selected_Record_Format()
{
    Record_Format format{.channels = 5, .value_bytes = 2, .value_mask = 0xFFFF, .hv_monitor = 2, .sensor_1 = 3};
    if (Tester_Family == Family_48 || Is_Full_Size_Tester()) {
        format.value_bytes = 3;
        format.value_mask = 0x3FFFF;
        format.value_xor = 0x20000;
        format.addressed = true;
        format.sensor_2 = 4;
    } else if (Has_Reversed_Buses()) {
        format.mirrored = format.addressed = true;
        format.sensor_2 = 4;
    } else if (Family_Is(Family_70, Family_80)) {
        format.channels = 4;
    } else if (Tester_Family == Family_90) {
        format.channels = 4;
        format.value_mask = 0x3FFF;
        // Its internal amplifier has no monitor output.
        format.hv_monitor = Current_Amp_Range_Index != Tester_Drive_Range ? Drive_Slot : format.hv_monitor;
    } else {
        format.channels = 3;
        format.hv_monitor = Absent;
        format.sensor_1 = 2;
    }
    return format;
}

std::optional<Raw_Records> Fetch_Records(const Read_Back_Request& request, const Stream_Layout& layout,
                                         const Record_Format& format)
{
    if (!format.addressed)
        return Read_Task_Data_Block(request.table.size(), format.Size());
    if (request.task_code == Task::Single_Point)
        return Read_Direct_Conversion(format.Size());

    // When words follow each other faster than a conversion takes, the result is stored three entries late.
    const bool multipass =
        request.task_code == Task::Multipass_Measurement || request.task_code == Task::Multipass_Reference;
    return Read_Task_Data_Control(layout, format.Size(), multipass && Is_Full_Size_Tester() ? 3 : 0);
}

/// How the code of one channel becomes a number: raw x scale / divisor - offset, in 64 bits.
struct Channel_Decoder {
    Slot slot;
    int32_t bits;
    int64_t scale;
    int64_t divisor;
    int64_t offset;

    Channel_Decoder(Slot in, const Tester_ADC& adc, const ADC_Channel_Calibration& calibration)
        : slot(in), bits(adc.Bits), scale(calibration.scale), divisor(ADC_Calibration.divisor),
          offset(calibration.offset)
    {
    }

    template <size_t Width, bool Mirrored>
    [[nodiscard]] int32_t Of(const Record_Format& format, Const_Bytes record) const
    {
        return Saturate(int64_t{Sign_Extend(format.Value<Width, Mirrored>(record, slot), bits)} * scale / divisor -
                        offset);
    }
};

/// The channels of a point, with what they are decoded by taken from the tester's record and calibration once for
/// all the points of a read-back.
struct Point_Decoder {
    Channel_Decoder drive, sense, hv_monitor, sensor_1, sensor_2;

    Point_Decoder(const Tester_Capability_Record& tester, const Record_Format& format,
                  const ADC_Calibration_Table& table = ADC_Calibration)
        : drive(Drive_Slot, tester.Drive_Voltage_ADC, table.drive_voltage),
          sense(Sense_Slot, tester.Sense_ADC, table.Selected_Sense()),
          hv_monitor(format.hv_monitor, tester.HV_Monitor_ADC, table.hv_monitor),
          sensor_1(format.sensor_1, tester.Sensor_1_ADC, table.sensor_1),
          sensor_2(format.sensor_2, tester.Sensor_2_ADC, table.sensor_2)
    {
    }

    template <size_t Width, bool Mirrored>
    void Decode(const Record_Format& format, Const_Bytes record, Const_Bytes sense_record, Result_Record& point) const
    {
        point.Drive_Voltage = drive.Of<Width, Mirrored>(format, record);
        point.Charge = sense.Of<Width, Mirrored>(format, sense_record);
        point.HV_Monitor = hv_monitor.Of<Width, Mirrored>(format, record);
        point.Sensor_1 = sensor_1.Of<Width, Mirrored>(format, record);
        point.Sensor_2 = sensor_2.Of<Width, Mirrored>(format, record);
    }
};

/// False when a point's record is not among those that were read.
template <size_t Width, bool Mirrored>
bool Decode_Points(const Read_Back_Request& request, const Record_Format& format, Const_Bytes records,
                   std::span<Result_Record> points)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const Point_Decoder decoder{tester, format};
    const Tester_Read_Back_Lag lag = Clock_Of(tester, request.fast_clock).lag;
    const size_t size = format.Size();
    const size_t record_count = records.size() / size;
    const int32_t skip_bits = tester.Skip_Bits;

    // The points begin after the table's lead-in, whose words are the first to be skipped.
    bool begun = request.task_code == Task::Single_Point;
    for (size_t word = 0; word < request.table.size() && !points.empty(); ++word) {
        if ((request.table[word] & skip_bits) != 0) {
            begun = true;
        } else if (begun) {
            const size_t record = word + lag.All_Channels;
            const size_t sense_record = record + lag.Sense_Extra;
            if (sense_record >= record_count)
                return false;
            decoder.Decode<Width, Mirrored>(format, records.subspan(record * size, size),
                                            records.subspan(sense_record * size, size), points.front());
            points = points.subspan(1);
        }
    }
    return true;
}

bool Decode_Points(const Read_Back_Request& request, const Record_Format& format, Const_Bytes records,
                   std::span<Result_Record> points)
{
    if (format.value_bytes == 3)
        return format.mirrored ? Decode_Points<3, true>(request, format, records, points)
                               : Decode_Points<3, false>(request, format, records, points);
    return format.mirrored ? Decode_Points<2, true>(request, format, records, points)
                           : Decode_Points<2, false>(request, format, records, points);
}

} // namespace

std::optional<Error::Code> Read_Task_Data(const Read_Back_Request& request, const Stream_Layout& layout,
                                          std::span<Result_Record> points)
{
    if (!Has_Sequencer())
        return std::nullopt;
    const Record_Format format = Selected_Record_Format();
    const std::optional<Raw_Records> records = Fetch_Records(request, layout, format);
    if (!records || !Decode_Points(request, format, records->bytes, points))
        return std::nullopt;
    return Decode_Run_Status(records->status);
}

} // namespace qmb
