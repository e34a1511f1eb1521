// Trims away the drift that a sample's own current puts on the integrator, by watching it with the drive at rest.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "measurement/task_run.h"

namespace qmb {

struct Compensation_Outcome {
    Error::Code result = Error::None;
    Const_Records points; ///< Of the last run. Empty after a stop or a failed transfer.
};

/// Trims over ever longer runs, up to one as long as the measurement to come. The signal path must be set up.
Compensation_Outcome Run_Compensation_Loop(Tester_Request_Block& request, int64_t target_us);

} // namespace qmb
