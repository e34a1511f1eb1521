// The impedance converter on the LCR meter's local bus. It steps through the frequencies of a pass, and gives the
// real and imaginary part of the current at each.
#pragma once

#include <cstdint>

#include "common/error.h"

namespace qmb::lcr {

// One transfer each.
Error::Code Reset_Converter();
Error::Code Release_Converter();
Error::Code Standby();
Error::Code Excite();
Error::Code Start_Pass();
Error::Code Next_Point();
Error::Code Repeat_Point();
Error::Code Power_Down();

// Each takes its inputs from the record and leaves its results there.
Error::Code Program_Sweep();
Error::Code Read_Converter_Status();
Error::Code Read_Point();
Error::Code Read_Temperature();

/// Fills the buffers of the selected path from Point_Index on, and leaves that at the last point.
Error::Code Run_Pass();

} // namespace qmb::lcr
