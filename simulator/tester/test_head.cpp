/*
 * Answers status request 0xC1 from the public fields as they stand when it arrives, and stops
 * asking for a configuration once request 0xC3 carries the matching index.
 */
#include "simulator/tester/test_head.h"

namespace sim {

Test_Head::Test_Head(Tester& tester)
{
    tester.on_in[0xC1] = [this](Setup_Packet, size_t) {
        // Bits 0x02 and 0x08 are inverted, so the default fields give 0x09.
        const int flags = 0x01 | (in_virtual_ground ? 0 : 0x02) | (reduced_scale ? 0x04 : 0) |
                          (route_fault ? 0 : 0x08) | (wants_configuration ? 0x80 : 0);
        return attached ? Bytes{0, 0, configuration, 0, static_cast<uint8_t>(flags)} : Bytes(5);
    };
    tester.on_out[0xC3] = [this](Setup_Packet setup, const Bytes&) {
        wants_configuration = wants_configuration && setup.index != configuration;
        return true;
    };
}

} // namespace sim
