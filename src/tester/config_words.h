// The option and range words that the selected tester was last sent. It switches its relays only when a word differs
// from the one before, so a set-up marks a word that is the same.
#pragma once

#include <cstdint>

#include "common/load_state.h"

namespace qmb {

struct Config_Words {
    uint32_t last_option = 0;
    uint32_t last_range = 0;
    uint32_t range = 0; ///< The range in force. A reset leaves it, since the gain table still follows it.
};

inline Config_Words Tester_Config_Words;
inline const Load_State Config_Words_State{Tester_Config_Words};

/// At a reset of the tester and at every selection.
inline void Forget_Config_Words()
{
    Tester_Config_Words.last_option = 0;
    Tester_Config_Words.last_range = 0;
}

} // namespace qmb
