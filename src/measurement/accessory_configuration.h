// The record in which the host learns what is on the two external amplifier channels.
#pragma once

#include "QMB_USB_Driver.h"

namespace qmb {

/// Also has the amplifiers decide afresh Use_Tester_I2C_Path and HV_Interface_Detected (Find_First_Amplifier).
void Get_Accessory_Configuration(Accessory_Configuration_Record& record);

} // namespace qmb
