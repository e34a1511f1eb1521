// The words of a model's record that only the maker of the hardware can confirm: all that its row leaves open.
#pragma once

#include "QMB_USB_Driver.h"

namespace qmb {

/// Completes a record that holds its model's fixed words.
void Apply_Model_Defaults(Tester_Capability_Record& record);
/// Sets the words that follow from others, once the board's corrections have changed what they follow from.
void Derive_Model_Defaults(Tester_Capability_Record& record);

} // namespace qmb
