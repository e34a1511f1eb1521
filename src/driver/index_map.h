// Between the positions in the host's list, which has only the usable testers, and the device table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "QMB_USB_Driver.h"
#include "tester/usb_link.h"

namespace qmb {

/// The devices that the library looks at: those counted last, up to QMB_MAX_TESTERS.
size_t Count_Listable_Testers();
size_t Count_Usable_Testers();

void Build_Tester_Index_Map();
/// Nothing for a position that is not in the list. While the list is empty, position 0 stands for device 0.
std::optional<Device_Index> Device_At_Position(int32_t position);
/// 0 for a device that is not in the list.
int32_t Position_Of_Device(Device_Index device);

} // namespace qmb
