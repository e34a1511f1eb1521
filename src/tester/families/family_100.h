// Family 100: the first board of the full-size testers.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_100_Backend;

} // namespace qmb
