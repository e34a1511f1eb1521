#include "accessories/amplifiers/routes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/board_records.h"
#include "accessories/amplifiers/hv_interface.h"
#include "accessories/amplifiers/route_patterns.h"
#include "common/amplifier_state.h"
#include "platform/host.h"
#include "tester/models.h"
#include "tester/tester_record.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

std::map<int32_t, Recorded_Route>& Selected_Routes()
{
    return Switched_On_At(Current_Tester_Index).routes;
}

constexpr auto Relay_Time = 100ms;
constexpr auto Switch_Gap = 50ms;

constexpr int32_t Routed_Types[] = {Board_Type::Model_2100, Board_Type::Model_2200, Board_Type::Model_2300,
                                    Board_Type::Model_2400, Board_Type::Model_2500, Board_Type::Model_2700,
                                    Board_Type::Model_2750, Board_Type::HVI_2751,   Board_Type::HVI_2752};

bool Write_Route_Byte(int32_t channel, uint8_t value)
{
    const bool written = Write_Amp_Interface_Byte(channel, Device_Key::Route_Output, value, 0);
    platform::Sleep(Relay_Time);
    return written;
}

/// Nothing when it cannot be read.
std::optional<Error::Code> Read_Route_Fault(int32_t channel, int32_t type, Error::Code when_faulty)
{
    if (Is_HVI_Type(type)) {
        const std::optional<HVI_Status> status = Read_HVI_Status_Block();
        return status ? std::optional(status->Fault()) : std::nullopt;
    }
    const uint8_t fault_flag = Route_Patterns_Of(type).fault_flag;
    const std::optional<uint8_t> flag = Amp_Interface_Flag(channel, fault_flag);
    if (!flag)
        return {};
    return flag == fault_flag ? when_faulty : Error::None;
}

bool Is_Amplifier_Route_Idle(int32_t channel, int32_t type)
{
    if (Is_HVI_Type(type)) {
        const std::optional<HVI_Status> status = Read_HVI_Status_Block();
        return status && status->Idle();
    }
    const Route_Pattern_Set patterns = Route_Patterns_Of(type);
    return Amp_Interface_Status(channel, patterns.status_mask) == patterns.idle_status;
}

bool Write_Idle_Sequence(int32_t channel, int32_t type)
{
    platform::Sleep(Relay_Time);
    if (Is_HVI_Type(type))
        return Idle_HVI_Route();
    const Route_Pattern_Set patterns = Route_Patterns_Of(type);
    Write_Route_Byte(channel, Read_Amp_Route_Output(channel).value_or(0) | patterns.strobe);
    platform::Sleep(Relay_Time);
    return Write_Route_Byte(channel, patterns.idle);
}

/// Opens whatever route is closed, without a glitch, and closes the new one.
bool Write_AC_Sequence(int32_t channel, const Route_Pattern_Set& patterns, uint8_t pattern)
{
    const auto step = [channel](uint8_t value, std::chrono::milliseconds pause) {
        if (!Write_Route_Byte(channel, value))
            return false;
        platform::Sleep(pause);
        return true;
    };
    const std::optional<uint8_t> output = Read_Amp_Route_Output(channel);
    return output && step(*output | patterns.strobe, Relay_Time) && step(patterns.base | patterns.strobe, Switch_Gap) &&
           step(patterns.base, Switch_Gap) && Write_Route_Byte(channel, pattern);
}

uint8_t Pattern_Of_Route(int32_t channel, int32_t route, uint8_t route_1, uint8_t route_2, uint8_t route_3)
{
    switch (route) {
    case 1:
        return route_1;
    case 2:
        return route_2;
    case Auxiliary_Route:
        return route_3;
    default:
        return static_cast<uint8_t>(channel);
    }
}

int Attenuation_Of(int32_t level)
{
    const int64_t above = int64_t{level} - Selected_Capabilities().Max_Amplification_Level;
    return above == 1 || above == 2 ? static_cast<int>(above) : 0;
}

/// `send(type)` switches the board.
template <typename Send>
Error::Code Select_Route(int32_t channel, Send send)
{
    constexpr Error::Code not_ready = Error::HVI_Configuration_Fault;
    const Board_Word type = Read_Amp_Board_Type(channel);
    if (type.outcome != Board_Word::Read)
        return not_ready;
    if (Has_Amp_Port())
        Selected_Routes()[channel] = {type.value, Use_Tester_I2C_Path};
    return send(type.value) ? Read_Amplifier_Route_Status(channel, not_ready) : not_ready;
}

/// A route that was closed before the library was loaded, or by a host that has since crashed, is opened too.
void Idle_Unrecorded_Channel(int32_t channel)
{
    Board_Word type = Refresh_Amp_Board_Type(channel);
    if (type.outcome == Board_Word::Garbled)
        type = Refresh_Amp_Board_Type(channel);

    if (type.outcome == Board_Word::Read && Is_Routed_Type(channel, type.value)) {
        if (!Idle_Amplifier_Channel(channel) && Has_Amp_Port())
            Selected_Routes()[channel] = {type.value, Use_Tester_I2C_Path}; // For the unload to try again.
    } else if (type.value != Board_Type::Model_1200)
        Write_Amp_Interface_Control(channel);
}

} // namespace

bool Is_Route_Selected(int32_t channel)
{
    return Selected_Routes().contains(channel);
}

bool Is_Routed_Type(int32_t channel, int32_t type)
{
    return std::ranges::find(Routed_Types, type) != std::end(Routed_Types) && (channel == 1 || !Is_HVI_Type(type));
}

Error::Code Read_Amplifier_Route_Status(int32_t channel, Error::Code when_faulty)
{
    // Silence is normal from a channel without a board. Family 70 always measures through its head.
    const bool in_use = Is_Route_Selected(channel) || Tester_Family == Family_70;
    const Board_Word type = Read_Amp_Board_Type(channel);
    if (in_use && type.outcome != Board_Word::Read)
        return when_faulty;
    return Read_Route_Fault(channel, type.value, when_faulty).value_or(in_use ? when_faulty : Error::None);
}

Error::Code Select_Amplifier_Route(int32_t channel, int32_t route, int32_t level)
{
    const int attenuation = Attenuation_Of(level);
    return Select_Route(channel, [&](int32_t type) {
        if (Is_HVI_Type(type))
            return Select_HVI_Route(route == 1 ? attenuation : 1);
        const Route_Pattern_Set set = Route_Patterns_Of(type);
        return Write_AC_Sequence(
            channel, set,
            Pattern_Of_Route(channel, route, set.ac_route_1[attenuation], set.ac_route_2[attenuation], set.route_3));
    });
}

Error::Code Select_Amplifier_DC_Route(int32_t channel, int32_t route)
{
    return Select_Route(channel, [&](int32_t type) {
        if (Is_HVI_Type(type))
            return Select_HVI_DC_Route();
        const Route_Pattern_Set set = Route_Patterns_Of(type);
        return Write_Route_Byte(channel, set.base) &&
               Write_Route_Byte(channel, Pattern_Of_Route(channel, route, set.dc_route_1, set.dc_route_2, set.route_3));
    });
}

bool Idle_Amplifier_Channel(int32_t channel)
{
    const auto selected = Selected_Routes().find(channel);
    const bool is_selected = selected != Selected_Routes().end();
    if (HV_Interface_Detected && !is_selected)
        return true;

    const auto path = Override_Tester_I2C_Path(is_selected ? selected->second.i2c_path : Use_Tester_I2C_Path);
    Board_Word type = Read_Amp_Board_Type(channel);
    if (type.outcome == Board_Word::Garbled)
        type = Read_Amp_Board_Type(channel);
    // A board fitted since is idled as what it is, since one board's idle byte closes a route on another. The record
    // stands in for a board that cannot tell its type now, or names one without routes.
    const bool told = type.outcome == Board_Word::Read && Is_Routed_Type(channel, type.value);
    if (is_selected && !told)
        type = {.value = selected->second.board_type};

    // One board's idle byte closes a route on another, so a board that answers without telling its type is left alone.
    const bool answers = Read_Route_Fault(channel, type.value, Error::HVI_Sample_Fault).has_value();
    if (type.outcome == Board_Word::Garbled || (type.outcome == Board_Word::Absent && channel == 1 && answers))
        return false;

    // A fault can make a closed route's status look idle, and its relays would close again when the fault clears.
    const bool already_idle = Is_Amplifier_Route_Idle(channel, type.value) && !is_selected;
    // A board that is known to be there gets a second try.
    const bool idle = already_idle || Write_Idle_Sequence(channel, type.value) ||
                      (type.outcome == Board_Word::Read && Write_Idle_Sequence(channel, type.value));
    if (idle)
        Selected_Routes().erase(channel);
    return idle;
}

void Idle_Selected_Routes()
{
    // A tester that has left keeps its entries, for when it is back.
    for (const Device_Index device : Testers_On_Record()) {
        const Tester_Turn turn(device);
        // A copy, since each idle that succeeds takes its entry out.
        std::vector<int32_t> channels;
        for (const auto& entry : Selected_Routes())
            channels.push_back(entry.first);
        for (const int32_t channel : channels)
            Idle_Amplifier_Channel(channel);
    }
}

void Idle_All_Amplifier_Channels()
{
    Clear_HVI_Identity_Cache();
    Write_Amp_Interface_Control(1);
    Write_Amp_Interface_Control(2);
    Idle_Selected_Routes();
    for (const int32_t channel : {1, 2}) {
        if (!Is_Route_Selected(channel)) // One that could not be opened just now is left for the next try.
            Idle_Unrecorded_Channel(channel);
    }
}

} // namespace qmb
