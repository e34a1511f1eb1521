// Families 101 to 103: the current full-size testers.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_101_Backend;

} // namespace qmb
