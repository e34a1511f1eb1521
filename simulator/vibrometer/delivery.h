// How a reply gets to the host, for the tests in which it does not simply arrive.
#pragma once

#include "simulator/vibrometer/value.h"

#include <chrono>
#include <functional>
#include <vector>

namespace sim::vibrometer {

struct Piece {
    enum Kind {
        Data,
        From_Stranger, ///< UDP: the datagram comes from another address.
        Hang_Up,       ///< TCP: the connection is closed.
    };

    Bytes bytes;
    std::chrono::milliseconds delay{0}; ///< Before the piece. The controller does nothing else meanwhile.
    Kind kind = Data;
};

/// Gets the reply as it would go on the wire (on a serial port, the whole line) and returns what goes instead.
using Delivery = std::function<std::vector<Piece>(Bytes reply)>;

} // namespace sim::vibrometer
