#include "accessories/amplifiers/voltage_limit.h"

#include <cstdlib>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/board_records.h"
#include "accessories/amplifiers/hv_interface.h"
#include "accessories/amplifiers/routes.h"
#include "accessories/bus/addresses.h"
#include "common/conversions.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// In thousandths: family 70's head takes two per cent off the drive, so the amplifier's gain counts for less.
constexpr int64_t Head_Gain_Share = 980;

Error::Code Check_HVI()
{
    Error::Code error = Error::HVI_Not_Found;
    if (Probe_I2C_Address(Bus_Address::HV_Interface)) {
        const std::optional<HVI_Status> status = Read_HVI_Status_Block();
        if (status && status->flags == 0)
            return Error::None;
        error = Error::HVI_Not_Configured;
    }
    Clear_HVI_Identity_Cache();
    return error;
}

/// An expander that has lost its power since the tester's selection has only inputs.
Error::Code Check_Route_Expander(int32_t channel)
{
    const auto inputs = Read_I2C_Register(Bus_Address::Route_Expander, Route_Register::Output_Configuration);
    // Channel 2 is not on the bus, and works without an expander there.
    const bool configured = inputs ? *inputs == 0 : channel != 1;
    return configured ? Error::None : Error::HVI_Not_Configured;
}

int64_t Drive_Millivolts(int32_t drive_code)
{
    const Tester_Converter& drive = Selected_Capabilities().Drive;
    return std::abs(int64_t{drive.Full_Scale_mV}) * (int64_t{drive_code} - 1) / (int64_t{1} << (drive.DAC_Bits - 1));
}

/// `gain` is in thousandths and not negative.
Error::Code Compare_With_Ratings(int64_t drive_mv, int64_t gain, int64_t board_volts, int64_t amplifier_volts)
{
    // Below 10 V and a gain of 10 the fraction of the gain counts; above, it is dropped.
    constexpr int64_t small = 10000;
    const bool exact = gain < small && drive_mv < small;
    const int64_t output = exact ? drive_mv * gain : drive_mv * (gain / 1000);
    const int64_t per_volt = exact ? 1'000'000 : 1000;

    if (output > board_volts * per_volt)
        return Error::Voltage_Over_HVI_Rating;
    return output > amplifier_volts * per_volt ? Error::HVA_Voltage_Incorrect : Error::None;
}

} // namespace

Error::Code Check_Requested_Voltage_Limit(int32_t drive_code, int32_t channel, int32_t route)
{
    if (route < 1 || route > Auxiliary_Route)
        return Error::Wrong_Accessory_Type;
    if (Use_Tester_I2C_Path) {
        if (const Error::Code error = Is_Behind_HVI(channel) ? Check_HVI() : Check_Route_Expander(channel))
            return error;
    }

    const int32_t recorded_route = route == Auxiliary_Route ? 1 : route;
    const Board_Word maximum = Read_Amp_Board_Maximum(channel);
    const Board_Word gain = Read_Amp_Range_Gain(channel, recorded_route);
    const Board_Word limit = Read_Amp_Range_Limit(channel, recorded_route);
    for (const Board_Word& word : {maximum, gain, limit}) {
        if (word.outcome != Board_Word::Read)
            return Error::I2C_Read;
    }
    if (gain.value == 0 || limit.value <= 0)
        return Error::HVA_Voltage_Incorrect;

    const int64_t effective_gain =
        std::abs(int64_t{gain.value}) * (Tester_Family == Family_70 ? Head_Gain_Share : 1000) / 1000;
    return Compare_With_Ratings(Saturate(Drive_Millivolts(drive_code)), effective_gain, maximum.value, limit.value);
}

} // namespace qmb
