// The ZELK II, the thermal control of the high-voltage displacement meter.
#pragma once

#include <cstdint>

#include "accessories/usb_instruments/accessory_link.h"
#include "common/error.h"

namespace qmb {

enum class ZELK_Command : uint8_t {
    Set_Point = Accessory_Set_Command,
    No_Operation = 0xC7,
    Send_Sensor_Text = 0xCA,
    Fetch_Sensor_Text = 0xCB,
    Status = Accessory_Status_Command,
};

/// Takes the command's inputs from the record and leaves its results there.
Error::Code Run_ZELK_II_Command(ZELK_II_Record& zelk, ZELK_Command command);

/// Restores the default gains, switches the heater off and reads the status.
void Reset_ZELK_II();

} // namespace qmb
