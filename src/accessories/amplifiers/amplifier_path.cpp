#include "accessories/amplifiers/amplifier_path.h"

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/board_class.h"
#include "accessories/bus/addresses.h"
#include "common/amplifier_state.h"
#include "tester/i2c.h"
#include "tester/models.h"

namespace qmb {
namespace {

bool Is_Permanent_Amplifier(const Amp_Range_Record& range)
{
    return range.limit_volts >= 1 && range.limit_volts <= Permanent_Amplifier.maximum_volts &&
           (Family_Is(Family_80, Family_90) || Has_Record_Per_Gain(range.kind));
}

} // namespace

int32_t Find_First_Amplifier()
{
    HV_Interface_Detected = false;
    Use_Tester_I2C_Path = Family_Has_I2C_Amp_Path();
    if (Use_Tester_I2C_Path) {
        const int32_t board_class = Read_Amp_Board_Class(1).value;
        if (board_class == Board_Class::Routed)
            return board_class;
        if (Probe_I2C_Address(Bus_Address::Range_Memory)) {
            HV_Interface_Detected = Is_Permanent_Amplifier(Read_Amp_Range_Record(1, 1));
            return HV_Interface_Detected ? Board_Class::Routed : board_class;
        }
        Use_Tester_I2C_Path = false;
    }
    return Read_Amp_Board_Class(1).value;
}

Amplifier_Place Find_Second_Amplifier()
{
    const bool first_on_i2c = Use_Tester_I2C_Path;
    const auto restore_path = Override_Tester_I2C_Path(false);

    Amplifier_Place place{.channel = first_on_i2c ? 1 : 2, .i2c_path = false, .board_class = 0};
    place.board_class = Read_Amp_Board_Class(place.channel).value;
    if (first_on_i2c && place.board_class != Board_Class::Routed) {
        place.board_class = Read_Amp_Board_Class(2).value;
        if (place.board_class == Board_Class::Routed) {
            place.channel = 2;
            place.i2c_path = true;
        }
    }
    return place;
}

} // namespace qmb
