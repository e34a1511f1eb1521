// Families 45 and 46: the small testers whose buses are wired bit-reversed. Their routines are one.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_45_Backend;

} // namespace qmb
