// Families 80 and 90: 12-bit testers that switch their range by the header's level byte.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_80_Backend;
extern const Family_Backend Family_90_Backend;

} // namespace qmb
