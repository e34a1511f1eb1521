// The internal amplifiers by their IDs, and the groups of them that are treated alike. How an ID is laid out is
// in common/amplifier_state.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "common/amplifier_state.h"

namespace qmb {

namespace Amp_ID {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Older_100V = 1;
inline constexpr uint32_t Older_200V = 2;
inline constexpr uint32_t Older = 7; ///< Either of the two, once its range is in the table.
inline constexpr uint32_t Expander_200V = 10;
inline constexpr uint32_t Expander_100V = 12;
inline constexpr uint32_t Invalid = 255;
inline constexpr uint32_t First_500V = 0xA0005000;
} // namespace Amp_ID

constexpr bool Is_Expander_Amplifier(uint32_t id)
{
    return id == Amp_ID::Expander_200V || id == Amp_ID::Expander_100V;
}

struct ID_Range {
    uint32_t first;
    uint32_t last = first;

    [[nodiscard]] constexpr bool Holds(uint32_t id) const { return id >= first && id <= last; }
};

constexpr bool Is_In(std::span<const ID_Range> group, uint32_t id)
{
    return std::ranges::any_of(group, [id](const ID_Range& ids) { return ids.Holds(id); });
}

inline bool Amplifier_Is_In(std::span<const ID_Range> group)
{
    return Is_In(group, Internal_Amplifier_ID);
}

/// Their supply and signal path are switched in a sequence of commands.
inline constexpr ID_Range Sequenced_PIC_Group[] = {{0xA0005000, 0xA0005004}, {0xA1005000, 0xA1005004}};

/// One command sets their gain.
inline constexpr ID_Range Stepped_PIC_Group[] = {{0xA0002006, 0xA000200B}, {0xA0642000, 0xA0642004},
                                                 {0xA100100A, 0xA100100B}, {0xA1002006, 0xA100200B},
                                                 {0xA2001006, 0xA200100B}, {0xA2002006, 0xA200200B}};

// By the layout of their memory
inline constexpr ID_Range Multi_Range_PIC_Group[] = {
    {0xA0000307, 0xA0000309}, {0xA0001007, 0xA0001009}, {0xA0002006, 0xA000200A}, {0xA0005000, 0xA0005004},
    {0xA0642000, 0xA0642004}, {0xA1000307, 0xA1000309}, {0xA1001007, 0xA100100A}, {0xA1002006, 0xA100200A},
    {0xA1005000, 0xA1005004}, {0xA2001006, 0xA200100A}, {0xA2002006, 0xA200200A}};
inline constexpr ID_Range Single_Range_PIC_Group[] = {{0xA0000301}, {0xA0000306}, {0xA0001005, 0xA0001006},
                                                      {0xA1000301}, {0xA1000306}, {0xA1001005, 0xA1001006}};

} // namespace qmb
