// Family 48: the full-size testers' electronics without the fast path.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_48_Backend;

} // namespace qmb
