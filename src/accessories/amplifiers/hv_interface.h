// The high-voltage interface (HVI): a board on channel 1 whose controller switches the route and names its amplifier.
#pragma once

#include <cstdint>
#include <optional>

#include "accessories/amplifiers/board_layout.h"
#include "common/error.h"
#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

struct HVI_Identity {
    Amp_Board_ID_Record board;
    Amp_Range_Record range; ///< Of the amplifier that its board code names; zeros for a code without a record.
    uint32_t board_code = 0;
};

inline HVI_Identity HVI_Identity_Cache;
inline const Load_State HVI_State{HVI_Identity_Cache};
inline const Tester_State HVI_Identity_Of_Tester{HVI_Identity_Cache};

inline void Clear_HVI_Identity_Cache()
{
    HVI_Identity_Cache = {};
}

/// The channel's records come from the cache, and its route is switched by the interface's commands.
bool Is_Behind_HVI(int32_t channel);

struct HVI_Status {
    uint8_t flags;    ///< 0 when all is well.
    uint8_t switches; ///< The state of the route.

    /// The fault that stops a task, or Error::None.
    [[nodiscard]] Error::Code Fault() const;
    [[nodiscard]] bool Idle() const;
};

/// Also brings the cache up to date.
std::optional<HVI_Status> Read_HVI_Status_Block();
/// The same, if an interface acknowledges its address.
std::optional<HVI_Status> Look_For_HVI();

// False when a command did not arrive. A selection stops there; an idle sends the rest all the same.
/// `attenuation` is the number of steps, 0 to 2, by which the return signal is divided down.
bool Select_HVI_Route(int attenuation);
bool Select_HVI_DC_Route();
bool Idle_HVI_Route();

/// Has the interface remember which amplifier is behind it.
bool Store_HVI_Board_Code(uint32_t code);

} // namespace qmb
