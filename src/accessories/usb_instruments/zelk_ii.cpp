/*
 * Runs the ZELK II through one record that the exports and the reset share and that holds a
 * command's inputs as well as its results. The exports check their arguments before they touch the
 * record; the two that need the device go on through Run_If_Attached to Run_ZELK_II_Command, which
 * opens a link for that one command. Setting the gains sends nothing: they travel with the next
 * set point.
 */
#include "accessories/usb_instruments/zelk_ii.h"

#include <algorithm>

#include "accessories/thermocouple.h"
#include "accessories/usb_instruments/heater.h"
#include "accessories/usb_instruments/serial_relay.h"
#include "common/load_state.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

constexpr Accessory_Kind Kind{.interface_guid = ZELK_II_Interface_Guid,
                              .not_found = Error::ZELK_Not_Found,
                              .open_failed = Error::ZELK_Open_Failed,
                              .read_failed = Error::ZELK_Read_Failed,
                              .write_failed = Error::ZELK_Write_Failed};

constexpr auto Reply_Delay = 10ms;
/// The ZELK II has no busy flag for its RS232 port.
constexpr auto Sensor_Answer_Time = 150ms;

constexpr Serial_Dialect Dialect{.offset_high_byte_first = true,
                                 .reply_delay = Reply_Delay,
                                 .read_failed = Error::ZELK_Read_Failed,
                                 .no_answer = Error::ZELK_Empty_Reply};

ZELK_II_Record ZELK = With_Heater_Defaults(ZELK_II_Record{});
const Load_State ZELK_State{ZELK};

// The reply to a set-point or status command, byte for byte. Wider values are byte arrays, high
// byte first, so no padding moves them: 1 + 2 + 1 + 4 + 2 + 2 bytes put the duty at offset 12.
struct Readings {
    uint8_t echo;
    uint8_t status_word[2];
    uint8_t status_byte;
    uint8_t thermocouple[4];
    uint8_t set_point[2];
    uint8_t unused_10[2];
    Heater_Duty duty;
};
static_assert(offsetof(Readings, duty) == 12);

/// The set point travels as signed quarter degrees, truncated. Any that fits may be sent: one below the heater's off
/// level switches it off.
bool Set_Point_Fits(double celsius)
{
    const double counts = celsius * Heater_Counts_Per_Degree;
    // The later cast drops the fraction, so the open bounds lie one count outside int16_t: 8191.9
    // degrees gives 32767.6 counts and goes out as 32767, while 8192 gives 32768 and is refused.
    // NaN fails both comparisons.
    return counts > INT16_MIN - 1.0 && counts < INT16_MAX + 1.0;
}

void Store(ZELK_II_Record& zelk, const Readings& readings)
{
    zelk.Command = readings.echo;
    zelk.Status_Word = Load_BE<uint16_t>(readings.status_word);
    zelk.Status_Byte = readings.status_byte;
    Decode_Thermocouple(Load_BE<uint32_t>(readings.thermocouple), zelk);
    // Overwrites the set point in the record with the one in the reply; Requested_Set_Point keeps
    // the host's figure. A request for 25.3 degrees goes out as 101 counts, which stand for 25.25.
    zelk.Set_Point = Load_BE<int16_t>(readings.set_point) / Heater_Counts_Per_Degree;
}

Error::Code Send_Set_Point(Accessory_Link& link, ZELK_II_Record& zelk)
{
    // Checked here too, because Run_ZELK_II_Command takes a record from any caller and casting a
    // double outside int16_t is undefined.
    const std::optional<Gain_Words> gains = Encode_Gains(zelk.Kp, zelk.Ki, zelk.Kd);
    if (!gains || !Set_Point_Fits(zelk.Set_Point))
        return Error::ZELK_Invalid_Command;
    Accessory_Packet packet{Accessory_Set_Command};
    Append_Set_Point(packet, static_cast<int16_t>(zelk.Set_Point * Heater_Counts_Per_Degree), *gains, std::endian::big);

    Readings readings{};
    if (const Error::Code error = link.Ask(std::move(packet), readings))
        return error;
    Store(zelk, readings);
    zelk.Heater_Percent = readings.duty.Percent();
    std::ranges::fill(zelk.Cleared_By_Set_Point, 0.0);
    return Error::None;
}

Error::Code Read_Status(Accessory_Link& link, ZELK_II_Record& zelk)
{
    Readings readings{};
    if (const Error::Code error = link.Ask({Accessory_Status_Command}, readings, Reply_Delay))
        return error;
    Store(zelk, readings);
    // A status reply's duty is read inverted, unlike a set-point reply's, so Store leaves
    // Heater_Percent to its callers.
    zelk.Heater_Percent = readings.duty.Inverted_Percent();
    return Error::None;
}

Error::Code Send_Sensor_Text(Accessory_Link& link, std::string_view text)
{
    Accessory_Packet packet{static_cast<uint8_t>(ZELK_Command::Send_Sensor_Text)};
    Append(packet, Serial_Line(text));
    const Error::Code error = link.Send(std::move(packet));
    // Gives the sensor time to answer before a Fetch_Sensor_Text can follow; a failed send skips
    // the wait.
    if (error == Error::None)
        platform::Sleep(Sensor_Answer_Time);
    return error;
}

/// Hosts call the exports whether or not a ZELK II is attached, so its absence is no error to them.
Error::Code Run_If_Attached(ZELK_Command command)
{
    const Error::Code error = Run_ZELK_II_Command(ZELK, command);
    return error == Error::ZELK_Not_Found ? Error::None : error;
}

} // namespace

Error::Code Run_ZELK_II_Command(ZELK_II_Record& zelk, ZELK_Command command)
{
    // Recorded before the open is checked, so a call that finds no device still leaves its command
    // here. A set-point or status reply replaces it with the echo.
    zelk.Command = Record_Command(static_cast<uint8_t>(command));
    Accessory_Link link(Kind);
    if (link.Open_Error() != Error::None)
        return link.Open_Error();

    switch (command) {
    case ZELK_Command::Set_Point:
        return Send_Set_Point(link, zelk);
    case ZELK_Command::Status:
        return Read_Status(link, zelk);
    case ZELK_Command::Send_Sensor_Text:
        return Send_Sensor_Text(link, Text_In(zelk.Sensor_Text));
    case ZELK_Command::Fetch_Sensor_Text:
        return Fetch_Serial_Answer(link, Dialect, zelk.Sensor_Text);
    // Sends nothing, so it succeeds whenever the device opens.
    case ZELK_Command::No_Operation:
        return Error::None;
    }
    return Error::ZELK_Invalid_Command;
}

void Reset_ZELK_II()
{
    ZELK = With_Heater_Defaults(ZELK);
    // Remains the result if neither command below gets a reply, since both write it only after a
    // successful exchange.
    ZELK.Heater_Percent = 0;
    Run_ZELK_II_Command(ZELK, ZELK_Command::Set_Point);
    Run_ZELK_II_Command(ZELK, ZELK_Command::Status);
}

} // namespace qmb

using namespace qmb;

int32_t QMB_CALL ZELK_II_Set_Temperature(double celsius)
{
    return Accessory_Export([&] {
        if (!Set_Point_Fits(celsius))
            return Error::ZELK_Invalid_Command;
        ZELK.Set_Point = ZELK.Requested_Set_Point = celsius;
        return Run_If_Attached(ZELK_Command::Set_Point);
    });
}

int32_t QMB_CALL ZELK_II_Set_KpKiKd(double kp, double ki, double kd)
{
    return Accessory_Export([&] {
        // All three gains must encode before any is stored, so a refused call leaves the old set
        // whole.
        if (!Encode_Gains(kp, ki, kd))
            return Error::ZELK_Invalid_Command;
        ZELK.Kp = kp;
        ZELK.Ki = ki;
        ZELK.Kd = kd;
        return Error::None;
    });
}

int32_t QMB_CALL ZELK_II_Read_Status(ZELK_II_Record* copy)
{
    return Accessory_Export([&] {
        if (copy == nullptr)
            return Error::ZELK_Invalid_Command;
        // The copy is made even if the status fails: the caller then gets the earlier readings,
        // with no error if the device is merely absent.
        const Error::Code error = Run_If_Attached(ZELK_Command::Status);
        *copy = ZELK;
        return error;
    });
}
