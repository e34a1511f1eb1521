#include "accessories/amplifiers/factory_records.h"

#include <algorithm>
#include <array>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/amplifier_catalogue.h"
#include "accessories/amplifiers/amplifier_ids.h"
#include "accessories/amplifiers/board_records.h"
#include "accessories/amplifiers/hv_interface.h"
#include "accessories/amplifiers/internal_identity.h"
#include "accessories/amplifiers/internal_memory.h"
#include "tester/models.h"

namespace qmb {
namespace {

struct Board_Row {
    uint32_t code;
    Amp_Board_ID_Record record;
    bool only_on_bus;
};

constexpr Board_Row Boards[] = {
    {0x600010, {Board_Class::Routed, Board_Type::Model_2400, 1, 0, 1, 4000}, true},
    {0x600020, {Board_Class::Routed, Board_Type::Model_2500, 1, 0, 1, 4000}, true},
    {0x600030, {Board_Class::Routed, Board_Type::Model_2100, 1, 0, 1, 4000}, false},
    {0x600040, {Board_Class::Routed, Board_Type::Model_2300, 2, 1, 1, 10000}, true},
    {0x600050, {Board_Class::Routed, Board_Type::Model_2700, 1, 0, 1, 10000}, true},
    {0x600060, {Board_Class::Routed, Board_Type::Model_2750, 1, 0, 1, 10000}, true},
    {0x600070, {Board_Class::Routed, Board_Type::Model_2200, 2, 1, 1, 10000}, false},
};

/// An external 200 V amplifier. Each of its gains is named after the limit of its record.
struct Switched_Gain_Row {
    uint32_t code;
    std::array<Amp_Range_Record, 4> records;
};

constexpr Switched_Gain_Row Switched_Gain_Amplifiers[] = {
    {0x400050,
     {{{Range_Kind::Switched_Gain_Fast, 200, 100000, 30000000, -19949, 20000, 600, 600, 30000, 300000},
       {Range_Kind::Switched_Gain_Fast, 100, 100000, 30000000, -9949, 10000, 600, 600, 50000, 1000000},
       {Range_Kind::Switched_Gain_Fast, 50, 100000, 30000000, -4910, 5000, 600, 600, 50000, 1000000},
       {Range_Kind::Switched_Gain_Fast, 10, 100000, 64000000, 951, 1000, 10, 10, 10000000, 10000000}}}},
    {0x400060,
     {{{Range_Kind::Switched_Gain_Slow, 200, 100000, 5000000, -19949, 20000, 50000, 50000, 200, 1000},
       {Range_Kind::Switched_Gain_Slow, 100, 100000, 5000000, -9949, 10000, 50000, 50000, 500, 2000},
       {Range_Kind::Switched_Gain_Slow, 50, 100000, 5000000, -4910, 5000, 50000, 50000, 500, 2000},
       {Range_Kind::Switched_Gain_Slow, 10, 100000, 250000, 951, 1000, 10, 10, 12500, 12500}}}},
};

struct Internal_Row {
    uint32_t code;
    uint32_t id;
};

constexpr Internal_Row Internal_Amplifiers[] = {
    {0x400070, Amp_ID::Older_100V},
    {0x400080, Amp_ID::Older_200V},
    {0x400090, Amp_ID::Expander_200V},
    {0x4000A0, Amp_ID::Expander_100V},
};

template <typename Row, size_t Count>
const Row* Find(const Row (&table)[Count], uint32_t code)
{
    const Row* row = std::ranges::find(table, code, &Row::code);
    return row != std::end(table) ? row : nullptr;
}

bool Write_Amp_Range_Record(const Amp_Range_Record& record, uint16_t address = 0)
{
    return Write_ID_Memory_Record({1, Device_Key::Route_1_Memory_Write, address}, record);
}

bool Write(const Board_Row& board)
{
    const auto path = Override_Tester_I2C_Path(Use_Tester_I2C_Path || board.only_on_bus);
    return Write_ID_Memory_Record({1, Device_Key::Board_ID_Write}, board.record);
}

bool Write(const Switched_Gain_Row& amplifier)
{
    return Write_Amp_Range_Record(amplifier.records.front()) &&
           std::ranges::all_of(amplifier.records, [](const Amp_Range_Record& record) {
               return Write_Amp_Range_Record(record, Range_Record_Address(record.limit_volts));
           });
}

bool Write(const Internal_Row& amplifier)
{
    if (Is_Expander_Amplifier(amplifier.id))
        return Write_Expander_Amplifier_Defaults(amplifier.id);
    return Access_Internal_Amplifier([&] {
        Write_Amp_Interface_Control(1);
        return Note_Older_Amplifier(amplifier.id == Amp_ID::Older_200V) == Error::None;
    });
}

Error::Code Outcome(bool written)
{
    return written ? Error::None : Error::I2C_Write;
}

} // namespace

Error::Code Write_Amplifier_Factory_Record(uint32_t board_code)
{
    // Without the bus and the amplifier port, the interface takes every write to a board and stores nothing. The
    // small testers note an older internal amplifier in their own memory instead.
    const auto outcome = [](bool reached, auto write) { return reached ? Outcome(write()) : Error::No_I2C_Bus; };
    const bool boards_reached = Has_Amp_Port();
    if (const std::optional<Amp_Range_Record> record = Find_External_Amplifier(board_code)) {
        return outcome(boards_reached, [&] {
            return Is_Behind_HVI(1) ? Store_HVI_Board_Code(board_code) : Write_Amp_Range_Record(*record);
        });
    }
    if (const auto* amplifier = Find(Switched_Gain_Amplifiers, board_code))
        return outcome(boards_reached, [&] { return Write(*amplifier); });
    if (const auto* amplifier = Find(Internal_Amplifiers, board_code)) {
        const bool noted = !Is_Expander_Amplifier(amplifier->id) && Has_Reversed_Buses();
        return outcome(boards_reached || noted, [&] { return Write(*amplifier); });
    }
    if (const auto* board = Find(Boards, board_code))
        return outcome(boards_reached, [&] { return Write(*board); });
    return Error::Unknown_Board_Code;
}

bool Is_Known_Board_Code(uint32_t board_code)
{
    return Find_External_Amplifier(board_code) || Find(Switched_Gain_Amplifiers, board_code) != nullptr ||
           Find(Internal_Amplifiers, board_code) != nullptr || Find(Boards, board_code) != nullptr ||
           board_code == ME_Fixture_Code || board_code == KLNS_Code;
}

} // namespace qmb
