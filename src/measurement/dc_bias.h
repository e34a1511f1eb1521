// The DC bias: one level, until it is cancelled.
#pragma once

#include <array>
#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/error.h"

namespace qmb {

struct DC_Table {
    std::array<uint32_t, 10> words{}; ///< All the same.
    int32_t largest_drive_code = 0;
};

/// Gives the refusals of the drive-code conversion.
Error::Code Build_DC_Words(const DC_Bias_Request& request, DC_Table& table);

/// Returns the table that the tester now plays, unless the request's Error_Code says otherwise.
DC_Table Execute_DC_Bias_Task(DC_Bias_Request& request);

} // namespace qmb
