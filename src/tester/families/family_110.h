// Families 110 and 120: small testers that always measure through their transimpedance amplifier.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_110_Backend;
extern const Family_Backend Family_120_Backend;

} // namespace qmb
