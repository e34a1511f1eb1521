/*
 * Fills the host's record for two amplifier channels, one board after the other. For each, a
 * search gives the board's class, an identity is obtained if the board has routes, and the two
 * range entries and the passive entry are written from it. Board_Entry ties these steps together:
 * its references point into the record, so whatever a step writes is at once what the host sees
 * and what the next step reads.
 */
#include "measurement/accessory_configuration.h"

#include <optional>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/amplifier_path.h"
#include "accessories/amplifiers/board_records.h"
#include "accessories/amplifiers/hv_interface.h"
#include "common/amplifier_state.h"
#include "common/host_options.h"
#include "platform/host.h"

namespace qmb {
namespace {

/// One board's share of the record, and the channel on which that board answers.
struct Board_Entry {
    const int32_t channel;
    int32_t& type;
    External_Amplifier_Board& board;
    External_Amplifier_Range (&ranges)[2];
    Passive_Amplifier_Board& passive;

    // `place` counts from 0 and picks the slot in the record; `on_channel` is only used to address
    // the board.
    Board_Entry(Accessory_Configuration_Record& record, size_t place, int32_t on_channel)
        : channel(on_channel), type(record.Board_Types[place]), board(record.Boards[place]),
          ranges(record.Ranges[place]), passive(record.Passive_Boards[place])
    {
    }
};

void Describe_Route(const Board_Entry& entry, int32_t route, bool exists)
{
    // A route that does not exist is not read; defaults overwrite whatever the host's record held.
    const Amp_Range_Record record = exists ? Read_Amp_Range_Record(entry.channel, route) : Amp_Range_Record{};
    // Routes count from 1: route 2 of the first board goes to Ranges[0][1].
    External_Amplifier_Range& range = entry.ranges[route - 1];
    range.Limit_Volts = record.limit_volts;
    range.Gain = record.gain;
    range.Monitor_Ratio = record.monitor_ratio;
    range.Slew_Rate = record.slew_rate;
    range.Rise_Time = record.rise_time;
    range.Fall_Time = record.fall_time;
    range.Large_Signal_Bandwidth = record.large_signal_bandwidth;
    range.Kind = record.kind;
    range.Current_Limit = record.current_limit;
    range.Small_Signal_Bandwidth = record.small_signal_bandwidth;
    if (!exists || (route == 1 && Is_Behind_HVI(entry.channel)))
        range.Name[0] = range.Model[0] = '\0';
}

/// `identity` is that of a board with routes. Otherwise the entry's type stays the class that was read.
void Describe_Board(const Board_Entry& entry, const std::optional<Amp_Board_ID_Record>& identity,
                    bool (*has_second_route)(int32_t type))
{
    entry.board = {};
    if (identity) {
        // Must precede the route descriptions: has_second_route below judges the board by this
        // type, not by the class that the search gave.
        entry.type = identity->type;
        entry.board = {1, identity->maximum_volts, identity->route_count, identity->route_option, identity->revision};
    }
    Describe_Route(entry, 1, identity.has_value());
    Describe_Route(entry, 2, has_second_route(entry.type));
}

/// Returns the board's type, or its class when it is not a passive one.
int32_t Describe_Passive_Board(const Board_Entry& entry)
{
    entry.passive = {};
    if (entry.type != Board_Class::Passive)
        return entry.type;
    const Amp_Board_ID_Record identity = Read_Amp_Board_ID_Record(entry.channel, entry.type);
    entry.passive = {1, identity.revision, identity.maximum_volts};
    return identity.type;
}

void Describe_First_Board(Accessory_Configuration_Record& record)
{
    const Board_Entry entry(record, 0, 1);
    entry.type = Find_First_Amplifier();
    platform::Sleep(1ms);

    std::optional<Amp_Board_ID_Record> identity;
    // The search above must have run, as it settles both flags tested here. Behind an HV interface
    // the identity is the one already held, without a read here. Otherwise a routed board is read,
    // and with PIC_Bypass on the tester's I2C path a board of whatever class.
    if (HV_Interface_Detected)
        identity = Permanent_Amplifier;
    else if (entry.type == Board_Class::Routed || (Use_Tester_I2C_Path && Host_Options.PIC_Bypass != 0))
        identity = Read_Amp_Board_ID_Record(entry.channel, entry.type);
    Describe_Board(entry, identity, Has_Two_Routes);
    entry.type = Describe_Passive_Board(entry);
}

void Describe_Second_Board(Accessory_Configuration_Record& record)
{
    const Amplifier_Place place = Find_Second_Amplifier();
    // Held in a variable to the end of the function, so that the override covers each read of this
    // board below.
    const auto path = Override_Tester_I2C_Path(place.i2c_path);
    const Board_Entry entry(record, 1, place.channel);
    entry.type = place.board_class;
    platform::Sleep(1ms);

    std::optional<Amp_Board_ID_Record> identity;
    if (entry.type == Board_Class::Routed)
        identity = Read_Amp_Board_ID_Record(entry.channel, entry.type);
    Describe_Board(entry, identity, [](int32_t type) { return type == Board_Type::Model_2200; });
    Describe_Passive_Board(entry);
}

} // namespace

void Get_Accessory_Configuration(Accessory_Configuration_Record& record)
{
    Describe_First_Board(record);
    Describe_Second_Board(record);
}

} // namespace qmb
