// The C boundary of the exports that leave their outcome in a request.
#pragma once

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "common/export_guard.h"

namespace qmb {

/// Runs a task. One that runs out of memory must not leave "Valid Data" behind. False only without a request.
template <typename Request, typename Task>
bool Run_Guarded(Request* request, Task task) noexcept
{
    if (request == nullptr)
        return false;
    const bool finished = Guarded(false, [&] {
        task(*request);
        return true;
    });
    if (!finished)
        request->Common.Error_Code = Error::Operating_System;
    return true;
}

} // namespace qmb
