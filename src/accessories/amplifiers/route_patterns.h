// The bytes that switch the routes of each type of board through its route expander.
#pragma once

#include <array>
#include <cstdint>

#include "accessories/amplifiers/board_layout.h"

namespace qmb {

struct Route_Pattern_Set {
    // The status port
    uint8_t fault_flag;
    uint8_t status_mask;
    uint8_t idle_status;
    // The output port
    uint8_t strobe; ///< Set while the outputs are changed.
    uint8_t idle;
    uint8_t base;                      ///< Stands between two routes.
    std::array<uint8_t, 3> ac_route_1; ///< By attenuation.
    std::array<uint8_t, 3> ac_route_2;
    uint8_t route_3;
    uint8_t dc_route_1;
    uint8_t dc_route_2;
};

constexpr Route_Pattern_Set Route_Patterns_Of(int32_t board_type)
{
    // clang-format off
    switch (board_type) {
    //          fault mask  idle  strobe idle base  AC route 1          AC route 2          3     DC 1  DC 2
    case Board_Type::Model_2100:
        return {0x01, 0x86, 0x82, 0x01, 0x11, 0x10, {0xA0, 0xA4, 0xAC}, {0x00, 0x00, 0x00}, 0x00, 0x90, 0x00};
    case Board_Type::Model_2300:
        return {0x80, 0x61, 0x41, 0x80, 0x88, 0x08, {0x05, 0x25, 0x35}, {0x06, 0x26, 0x36}, 0x0F, 0x09, 0x0A};
    case Board_Type::Model_2400:
        return {0x80, 0x61, 0x41, 0x80, 0x88, 0x08, {0x05, 0x25, 0x35}, {0x00, 0x00, 0x00}, 0x00, 0x09, 0x00};
    case Board_Type::Model_2500:
        return {0x80, 0xC0, 0xC0, 0x80, 0x80, 0x00, {0x01, 0x21, 0x31}, {0x00, 0x00, 0x00}, 0x00, 0x01, 0x00};
    case Board_Type::Model_2700:
    case Board_Type::Model_2750:
        return {0x80, 0x61, 0x41, 0x80, 0x88, 0x08, {0x05, 0x25, 0x35}, {0x00, 0x00, 0x00}, 0x0F, 0x09, 0x00};
    default:
        return {0x01, 0x86, 0x82, 0x01, 0x11, 0x10, {0xA0, 0xA4, 0xAC}, {0x60, 0x64, 0x6C}, 0xF0, 0x90, 0x50};
    }
    // clang-format on
}

} // namespace qmb
