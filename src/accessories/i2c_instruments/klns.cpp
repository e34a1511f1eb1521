/*
 * Drives two separate devices: a connector whose switch position goes into an expander's output
 * register, and a selector that takes a command byte with a signed code. The exported calls at the
 * end run the helpers of the unnamed namespace through Guarded. No state is kept here, so nothing
 * remembers the last position or code.
 */
#include "accessories/i2c_instruments/klns.h"

#include <algorithm>
#include <array>

#include "QMB_USB_Driver.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/memory_layout.h"
#include "common/export_guard.h"
#include "tester/i2c.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr I2C_Address Connector = Bus_Address::KLNS_Connector_Expander;
constexpr uint32_t Last_Switch_Position = 4;

// The selector takes the frames of the other smart accessories, but needs none of their waits.
constexpr I2C_Address Selector = Bus_Address::KLNS_Selector;

enum Selector_Command : uint8_t { Report_Status = 0xC5, Select_First_Sensor = 0xC6, Select_Second_Sensor = 0xC7 };

constexpr std::array Sensor_Codes{-9, -5, -3, -2};
constexpr int32_t First_Sensor_At_Rest = -2;
constexpr int32_t Second_Sensor_At_Rest = -3;

struct KLNS_Selector_Identity_Record {
    uint32_t identity;
    uint32_t kind;
    char part_number[17];
    char board_name[17];
};

constexpr size_t Identity_Size = 40;

// The tests run from left to right, so a position above 4 is refused before the bus is touched.
bool Set_Switch(uint32_t position)
{
    return position <= Last_Switch_Position && Probe_I2C_Address(Connector) &&
           Write_I2C_Register(Connector, Expander::Output, Byte_Of(position, 0));
}

// The last of the four reply bytes is the status, taken as signed: 0xFE gives -2. On failure
// *status keeps its old value.
bool Read_Status(int32_t* status)
{
    std::array<uint8_t, 4> reply{};
    if (status == nullptr || !Probe_I2C_Address(Selector) ||
        !Send_I2C_Accessory_Command({Selector, Report_Status, {}}) || !Read_I2C_Bytes(Selector, reply))
        return false;
    *status = Sign_Extend(reply.back(), 8);
    return true;
}

// Command and code are checked at full width before each is cut to its low byte; -9 travels as
// 0xF7.
bool Set_Sensor(int32_t command, int32_t code)
{
    const bool valid = (command == Select_First_Sensor || command == Select_Second_Sensor) &&
                       std::ranges::find(Sensor_Codes, code) != Sensor_Codes.end();
    return valid && Tester_I2C_Bus_Present &&
           Send_I2C_Accessory_Command({Selector, Byte_Of(command, 0), {Byte_Of(code, 0)}});
}

} // namespace

void Reset_KLNS_Connector()
{
    if (!Probe_I2C_Address(Connector))
        return;
    // The zero level is written before the pins become outputs, so they never drive an older
    // value.
    Write_I2C_Register(Connector, Expander::Output, 0);
    Write_I2C_Register(Connector, Expander::Configuration, Expander::All_Outputs);
}

void Reset_KLNS_Selector()
{
    Set_Sensor(Select_First_Sensor, First_Sensor_At_Rest);
    Set_Sensor(Select_Second_Sensor, Second_Sensor_At_Rest);
}

Error::Code Write_KLNS_Default_Identity()
{
    KLNS_Selector_Identity_Record record{
        .identity = 0x31000003, .kind = 3, .part_number = "KLNSCB-583/C    ", .board_name = "KLNS CB Rev C   "};
    // Each text has 16 characters and a terminator, but 16 bytes in the layout: 8 to 23 and 24 to
    // 39, which makes the 40 of Identity_Size.
    const Memory_Layout layout{
        {0, record.identity}, {4, record.kind}, {8, record.part_number}, {24, record.board_name}};
    return Write_I2C_EEPROM_Block(Bus_Address::KLNS_Connector_Memory, 0, Pack(layout, Identity_Size));
}

} // namespace qmb

using namespace qmb;

uint32_t QMB_CALL KLNS_Connector_Set_Switch(uint32_t position)
{
    return Guarded(false, [&] { return Set_Switch(position); }) ? 1 : 0;
}

bool QMB_CALL KLNS_Selector_Read_Status(int32_t* status)
{
    return Guarded(false, [&] { return Read_Status(status); });
}

bool QMB_CALL KLNS_Selector_Set_Sensor(int32_t command, int32_t code)
{
    return Guarded(false, [&] { return Set_Sensor(command, code); });
}
