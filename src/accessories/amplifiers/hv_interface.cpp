#include "accessories/amplifiers/hv_interface.h"

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/amplifier_catalogue.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "platform/host.h"

namespace qmb {
namespace {

/// Each sets one switch of the route.
enum Switch : uint8_t {
    First_Attenuator = 0xC0,
    AC_Return = 0xC1,
    Second_Attenuator = 0xC2,
    Drive = 0xC3,
    Drive_Ground = 0xC4,
    AC_Path = 0xC5,
    Return_Ground = 0xC6,
};

constexpr uint8_t Store_Board_Code = 0xCA;
constexpr uint8_t Idle_Switches = 0xD7;

constexpr I2C_Accessory_Query Status_Query{Bus_Address::HV_Interface, Accessory_Command::Identify, 16};

/// In the raw reply.
namespace Status_Offset {
constexpr size_t Flags = 2;
constexpr size_t Switches = 5;
constexpr size_t Class = 8;
constexpr size_t Type = 10;
constexpr size_t Board_Code = 12;
} // namespace Status_Offset

struct Fault_Flag {
    uint8_t bit;
    Error::Code error;
};

constexpr Fault_Flag Fault_Flags[] = {
    {0x80, Error::HVI_Watchdog_Reset},
    {0x40, Error::HVI_Interlock_Active},
    {0x20, Error::HVI_External_Fault_1},
    {0x10, Error::HVI_External_Fault_2},
};

bool Set(Switch which, bool on)
{
    return Write_I2C_Accessory({Bus_Address::HV_Interface, which, {on, 0, 0}}) == Error::None;
}

/// The drive comes last, when the other relays have settled.
bool Connect_Drive()
{
    platform::Sleep(50ms);
    return Set(Drive, true);
}

void Describe_Amplifier(uint32_t board_code)
{
    HVI_Identity_Cache.board_code = board_code;
    HVI_Identity_Cache.range = Find_External_Amplifier(board_code).value_or(Amp_Range_Record{});
}

} // namespace

bool Is_Behind_HVI(int32_t channel)
{
    return channel == 1 && Use_Tester_I2C_Path && Is_HVI_Type(HVI_Identity_Cache.board.type);
}

Error::Code HVI_Status::Fault() const
{
    for (const Fault_Flag& flag : Fault_Flags) {
        if ((flags & flag.bit) != 0)
            return flag.error;
    }
    return Error::None;
}

bool HVI_Status::Idle() const
{
    return switches == Idle_Switches;
}

std::optional<HVI_Status> Read_HVI_Status_Block()
{
    const I2C_Accessory_Reply reply = Read_I2C_Accessory(Status_Query);
    if (reply.error != Error::None) {
        Write_Amp_Interface_Control(1);
        return {};
    }
    HVI_Identity_Cache.board = {
        .board_class = Load_LE<uint16_t>(reply.raw, Status_Offset::Class),
        .type = Load_LE<uint16_t>(reply.raw, Status_Offset::Type),
        .route_count = 1,
        .route_option = 0,
        .revision = 1,
        .maximum_volts = 10000,
    };
    Describe_Amplifier(Load_LE<uint32_t>(reply.raw, Status_Offset::Board_Code));
    return HVI_Status{.flags = reply.raw[Status_Offset::Flags], .switches = reply.raw[Status_Offset::Switches]};
}

std::optional<HVI_Status> Look_For_HVI()
{
    return Probe_I2C_Address(Bus_Address::HV_Interface) ? Read_HVI_Status_Block() : std::nullopt;
}

bool Select_HVI_Route(int attenuation)
{
    return Set(First_Attenuator, attenuation >= 1) && Set(Second_Attenuator, attenuation == 2) &&
           Set(Drive_Ground, false) && Set(AC_Return, true) && Set(Return_Ground, false) && Set(AC_Path, true) &&
           Connect_Drive();
}

bool Select_HVI_DC_Route()
{
    return Set(First_Attenuator, false) && Set(AC_Return, false) && Set(Return_Ground, true) &&
           Set(Drive_Ground, false) && Connect_Drive();
}

bool Idle_HVI_Route()
{
    bool sent = Set(Drive, false);
    sent &= Set(AC_Path, false);
    platform::Sleep(100ms);
    sent &= Set(Drive_Ground, true);
    sent &= Set(Return_Ground, true);
    sent &= Set(AC_Return, false);
    return sent;
}

bool Store_HVI_Board_Code(uint32_t code)
{
    std::vector<uint8_t> arguments{sizeof code, 0, 0, 0, 0};
    Store_LE<sizeof code>(arguments, 1, code);
    if (Write_I2C_Accessory({Bus_Address::HV_Interface, Store_Board_Code, arguments}) != Error::None)
        return false;
    Describe_Amplifier(code);
    return true;
}

} // namespace qmb

// The interface is not on a parallel port, but hosts still ask.
uint32_t QMB_CALL Test_HVI_Parallel_Port()
{
    return 0;
}
