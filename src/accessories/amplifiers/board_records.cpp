#include "accessories/amplifiers/board_records.h"

#include <algorithm>
#include <cstddef>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/hv_interface.h"
#include "common/amplifier_state.h"

namespace qmb {
namespace {

/// In the order of their records, which follow the one for no gain.
constexpr int32_t Recorded_Gains[] = {200, 100, 50, 10};

Board_Word Read_ID_Word(int32_t channel, size_t offset)
{
    return Read_ID_Memory_Word({channel, Device_Key::Board_ID_Read, offset});
}

/// Where the range record lies that is in force, or why that cannot be told.
struct Range_Record_Place {
    Memory_Place place;
    Board_Word::Outcome outcome = Board_Word::Read;
};

Range_Record_Place Locate_Range_Record(int32_t channel, int32_t route)
{
    const Memory_Place first{channel, route == 1 ? Device_Key::Route_1_Memory_Read : Device_Key::Route_2_Memory_Read};
    if (route != 1 && route != 2)
        return {first, Board_Word::Absent};

    const uint16_t address = Range_Record_Address(External_Amp_Gain);
    if (address == 0)
        return {first};
    const Board_Word kind = Read_ID_Memory_Word(first + offsetof(Amp_Range_Record, kind));
    return {Has_Record_Per_Gain(kind.value) ? first + address : first, kind.outcome};
}

Board_Word Read_Range_Word(int32_t channel, int32_t route, int32_t cached, size_t offset)
{
    if (Is_Behind_HVI(channel))
        return {.value = cached};
    const auto [place, outcome] = Locate_Range_Record(channel, route);
    return outcome == Board_Word::Read ? Read_ID_Memory_Word(place + offset) : Board_Word{.outcome = outcome};
}

} // namespace

uint16_t Range_Record_Address(int32_t external_gain)
{
    const auto* gain = std::ranges::find(Recorded_Gains, external_gain);
    return gain == std::end(Recorded_Gains) ? 0 : (gain - Recorded_Gains + 1) * sizeof(Amp_Range_Record);
}

Amp_Board_ID_Record Read_Amp_Board_ID_Record(int32_t channel, int32_t known_class)
{
    if (known_class == Board_Class::Routed && Is_Behind_HVI(channel))
        return HVI_Identity_Cache.board;
    Amp_Board_ID_Record record;
    Read_ID_Memory_Record({channel, Device_Key::Board_ID_Read}, record);
    return record;
}

Amp_Range_Record Read_Amp_Range_Record(int32_t channel, int32_t route)
{
    if (route == 1 && Is_Behind_HVI(channel))
        return HVI_Identity_Cache.range;
    Amp_Range_Record record;
    if (const auto [place, outcome] = Locate_Range_Record(channel, route); outcome == Board_Word::Read)
        Read_ID_Memory_Record(place, record);
    return record;
}

Board_Word Read_Stored_Board_Class(int32_t channel)
{
    return Read_ID_Word(channel, offsetof(Amp_Board_ID_Record, board_class));
}

Board_Word Read_Amp_Board_Type(int32_t channel)
{
    if (Is_Behind_HVI(channel))
        return {.value = HVI_Identity_Cache.board.type};
    return Read_ID_Word(channel, offsetof(Amp_Board_ID_Record, type));
}

Board_Word Refresh_Amp_Board_Type(int32_t channel)
{
    if (channel == 1 && Use_Tester_I2C_Path && Look_For_HVI())
        return Read_Amp_Board_Type(channel);
    return Read_ID_Word(channel, offsetof(Amp_Board_ID_Record, type));
}

Board_Word Read_Amp_Board_Maximum(int32_t channel)
{
    if (Is_Behind_HVI(channel))
        return {.value = HVI_Identity_Cache.board.maximum_volts};
    return Read_ID_Word(channel, offsetof(Amp_Board_ID_Record, maximum_volts));
}

Board_Word Read_Amp_Range_Record_Kind(int32_t channel, int32_t route)
{
    return Read_Range_Word(channel, route, HVI_Identity_Cache.range.kind, offsetof(Amp_Range_Record, kind));
}

Board_Word Read_Amp_Range_Limit(int32_t channel, int32_t route)
{
    return Read_Range_Word(channel, route, HVI_Identity_Cache.range.limit_volts,
                           offsetof(Amp_Range_Record, limit_volts));
}

Board_Word Read_Amp_Range_Gain(int32_t channel, int32_t route)
{
    return Read_Range_Word(channel, route, HVI_Identity_Cache.range.gain, offsetof(Amp_Range_Record, gain));
}

} // namespace qmb
