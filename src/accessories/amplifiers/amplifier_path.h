// Where the external amplifiers answer: on the tester's own I2C bus or on its older amplifier port, and whether an
// amplifier wired permanently into the drive stands in the first board's place.
#pragma once

#include <cstdint>

#include "accessories/amplifiers/board_layout.h"

namespace qmb {

/// An amplifier that is wired permanently into the drive has no board to name it, so it is shown as this one.
inline constexpr Amp_Board_ID_Record Permanent_Amplifier{
    .type = 2600, .route_count = 1, .revision = 1, .maximum_volts = 200};

/// Decides Use_Tester_I2C_Path and HV_Interface_Detected. Returns the class of the board on channel 1; the routed
/// class for a permanent amplifier. The tester's own I2C path is tried first, and kept when anything answers on it.
int32_t Find_First_Amplifier();

struct Amplifier_Place {
    int32_t channel;
    bool i2c_path; ///< What Use_Tester_I2C_Path must be while the board's records are read.
    int32_t board_class;
};

/// After Find_First_Amplifier. With the first board on the I2C path, the second may be on either channel of the older
/// amplifier port. Leaves Use_Tester_I2C_Path as it found it.
Amplifier_Place Find_Second_Amplifier();

} // namespace qmb
