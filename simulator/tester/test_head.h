// The test head of product 0xFE66, which has a status request of its own.
#pragma once

#include <cstdint>

#include "simulator/tester/tester.h"

namespace sim {

class Test_Head {
public:
    explicit Test_Head(Tester& tester);

    bool attached = true;
    bool in_virtual_ground = true;
    bool reduced_scale = false;
    bool route_fault = false;
    /// It asks until it is sent `configuration`.
    bool wants_configuration = false;
    uint8_t configuration = 2;
};

} // namespace sim
