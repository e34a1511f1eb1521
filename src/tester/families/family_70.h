// Family 70: the tester with a separate test head.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_70_Backend;

} // namespace qmb
