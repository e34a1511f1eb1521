// The routines in which the families differ. dispatch.cpp chooses among them.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "tester/task_header.h"

namespace qmb {

struct Family_Backend {
    using Timebase = int32_t(const Tester_Capability_Record& tester, int32_t period, bool fast_clock);

    Timebase* timebase;
    Header_Setup (*set_up_header)(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header);
    Error::Code (*set_up_options)(Tester_Request_Block& request, Task_Header& header, bool pass_flag);

    // Null in a family that has none.
    Timebase* output_timebase = nullptr;
    Header_Setup (*set_up_low_resistance)(Tester_Request_Block& request, Task_Header& header) = nullptr;
    Error::Code (*decode_status)(uint8_t status) = nullptr;
};

} // namespace qmb
