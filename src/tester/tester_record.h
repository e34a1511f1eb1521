// Each tester that the library has worked on, by where it is plugged in, since a listing may give it another index:
// what the library knows of it, and what it has switched on there. A tester that has left keeps its entry for when it
// is back. Every switch writes its entry before its first byte, and only a release that succeeds takes it out again.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/tester_state.h"
#include "tester/models.h"
#include "tester/usb_link.h"

namespace qmb {

/// How to reach a board again without asking it anything, so that a failed read cannot leave its route live.
struct Recorded_Route {
    int32_t board_type;
    bool i2c_path;
};

struct Switched_On {
    /// It has been selected: its amplifiers, and the instruments on its bus, may have been switched through it since.
    bool accessories = false;
    /// Its drive may be playing an output.
    bool output = false;
    /// By channel, the boards whose routes may be closed.
    std::map<int32_t, Recorded_Route> routes;
};

/// The entry of a tester, made when it is first asked for. A device outside the table has one that stands for none.
Switched_On& Switched_On_At(Device_Index device = Current_Tester_Index);
/// The testers on the record that are plugged in now, the selected one first.
std::vector<Device_Index> Testers_On_Record();

/// Keeps what the library knows of the selected tester, for a later turn to it once another has been selected.
void Remember_Selected_Tester();

/// Makes `device` the current tester until it goes out of scope, with its family words and what the library last
/// knew of it; then everything is as it was, and what was learnt of the other tester meanwhile is kept for it. The
/// only way in which the library works on a tester other than the selected one.
class Tester_Turn {
public:
    explicit Tester_Turn(Device_Index device);
    ~Tester_Turn();

    Tester_Turn(const Tester_Turn&) = delete;
    Tester_Turn& operator=(const Tester_Turn&) = delete;

private:
    Device_Index selected_;
    Device_Index device_;
    Family_Code family_;
    uint32_t version_byte_;
    bool bus_;
    Tester_State::Values selected_values_;
};

} // namespace qmb
