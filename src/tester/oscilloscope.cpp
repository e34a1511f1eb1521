#include "tester/oscilloscope.h"

#include <limits>
#include <optional>
#include <utility>

#include "common/load_state.h"
#include "tester/dispatch.h"
#include "tester/models.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

enum Request : uint8_t {
    Start_Capture = 0x2A,
    Read_Capture = 0x2B,
    Read_Ready = 0x2C,
    Stop_Capture = 0x2D,
    Start_Sensor_Stream = 0x40,
    Stop_Sensor_Stream = 0x41,
};

constexpr uint8_t Transfer_Failed_Status = 2;
constexpr uint8_t Sensor_Pipe = 0;
constexpr int32_t Sensor_Timebase_Unit = 25;
constexpr uint32_t Sensor_Bytes_Per_Sample = 4;

/// The sensor tester streams as soon as it is started, so it is started by the first transfer.
std::optional<Vendor_Request> Pending_Sensor_Start;
const Load_State Oscilloscope_State{Pending_Sensor_Start};

bool Has_Capture_Memory()
{
    return Family_Is(Family_110, Family_120);
}

bool Transfer_Sensor_Data(Bytes data)
{
    if (const auto start = std::exchange(Pending_Sensor_Start, std::nullopt)) {
        if (!Tester_Vendor_Write(*start))
            return false;
        Read_Sensor_Bulk(Sensor_Pipe, data); // What the pipe held from before the start.
    }
    return Read_Sensor_Bulk(Sensor_Pipe, data);
}

} // namespace

bool Is_OSC_Ready()
{
    return !Has_Capture_Memory() || Tester_Vendor_Read_Byte({Read_Ready}).value_or(0) != 0;
}

bool Start_OSC_Capture(int32_t period, uint32_t count)
{
    if (Tester_Family == Family_133) {
        Pending_Sensor_Start = {Start_Sensor_Stream, static_cast<uint16_t>(period / Sensor_Timebase_Unit),
                                static_cast<uint16_t>(count * Sensor_Bytes_Per_Sample)};
        return true;
    }
    return Has_Capture_Memory() && Output_Timebase_Serves_Selected_Tester() &&
           Tester_Vendor_Write({Start_Capture, static_cast<uint16_t>(Get_Timebase_Divisor(period, false)),
                                static_cast<uint16_t>(count)});
}

bool Stop_OSC_Capture()
{
    if (Has_Capture_Memory())
        Tester_Vendor_Write({Stop_Capture});
    else if (Tester_Family == Family_133)
        Tester_Vendor_Write({Stop_Sensor_Stream});
    return true;
}

bool Transfer_OSC_Data(Oscilloscope_Transfer& transfer)
{
    // No request carries more, and the status byte must not make the length wrap.
    const bool usable = transfer.Data != nullptr && transfer.Length < std::numeric_limits<uint16_t>::max();
    if (Tester_Family == Family_133) {
        transfer.Status = 0;
        return usable && Transfer_Sensor_Data({transfer.Data, transfer.Length});
    }
    if (!Has_Capture_Memory())
        return false;

    const bool read = usable && Tester_Vendor_Read({Read_Capture}, {transfer.Data, transfer.Length + 1});
    transfer.Status = read ? transfer.Data[0] : Transfer_Failed_Status;
    return read;
}

} // namespace qmb
