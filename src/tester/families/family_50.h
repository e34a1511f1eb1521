// Families 50, 51 and 60: an integrator with two sense elements, behind a pipelined sequencer.
#pragma once

#include "tester/families/backend.h"

namespace qmb {

extern const Family_Backend Family_50_Backend;
extern const Family_Backend Family_60_Backend;

} // namespace qmb
