// What the identity memories of the external amplifier boards hold: little-endian words, in the order declared.
#pragma once

#include <cstdint>

namespace qmb {

namespace Board_Class {
inline constexpr int32_t Passive = 1000;
inline constexpr int32_t Routed = 2000; ///< It has routes, which the library keeps idle between tasks.
} // namespace Board_Class

/// The boards go by their type numbers.
namespace Board_Type {
inline constexpr int32_t Model_1200 = 1200;
inline constexpr int32_t Model_2100 = 2100;
inline constexpr int32_t Model_2200 = 2200;
inline constexpr int32_t Model_2300 = 2300;
inline constexpr int32_t Model_2400 = 2400;
inline constexpr int32_t Model_2500 = 2500;
inline constexpr int32_t Model_2700 = 2700;
inline constexpr int32_t Model_2750 = 2750;
inline constexpr int32_t HVI_2751 = 2751;
inline constexpr int32_t HVI_2752 = 2752;
} // namespace Board_Type

constexpr bool Is_HVI_Type(int32_t type)
{
    return type == Board_Type::HVI_2751 || type == Board_Type::HVI_2752;
}

constexpr bool Has_Two_Routes(int32_t type)
{
    return type == Board_Type::Model_2200 || type == Board_Type::Model_2300;
}

struct Amp_Board_ID_Record {
    int32_t board_class = 0;
    int32_t type = 0;
    int32_t route_count = 0;
    int32_t route_option = 0;
    int32_t revision = 0;
    int32_t maximum_volts = 0;
};

namespace Range_Kind {
inline constexpr int32_t Switched_Gain_Slow = 8;  ///< The external 200 V amplifier, which has a record for each gain,
inline constexpr int32_t Switched_Gain_Fast = 11; ///< and its faster variant.
inline constexpr int32_t Fixed_Route = 1644;      ///< Every task goes through route 1 of channel 1.
} // namespace Range_Kind

/// Describes the amplifier on one route of a board.
struct Amp_Range_Record {
    int32_t kind = 0;
    int32_t limit_volts = 0;
    int32_t current_limit = 0;
    int32_t slew_rate = 0;
    int32_t gain = 0; ///< In thousandths; negative for an inverting stage.
    int32_t monitor_ratio = 0;
    int32_t rise_time = 0;
    int32_t fall_time = 0;
    int32_t large_signal_bandwidth = 0;
    int32_t small_signal_bandwidth = 0;
};

constexpr bool Has_Record_Per_Gain(int32_t kind)
{
    return kind == Range_Kind::Switched_Gain_Slow || kind == Range_Kind::Switched_Gain_Fast;
}

} // namespace qmb
