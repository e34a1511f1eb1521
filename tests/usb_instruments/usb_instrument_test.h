// The fixture of the instruments with a USB link of their own.
#pragma once

#include "tests/support/driver_test.h"

namespace qmb::test {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

class Usb_Instrument_Test : public Driver_Test {
protected:
    /// Has the instruments reset, as a host's start does, and empties the log.
    void Start()
    {
        List();
        world.log.clear();
    }

    /// What happened since the last call: packets sent as their bytes, "read" for a reply, waits and boxes.
    Trace Take_Exchanges()
    {
        Trace trace = Take(Event::Bulk_Out | Event::Bulk_In | Event::Sleep | Event::Message_Box);
        for (std::string& line : trace) {
            if (line.starts_with("BULK OUT"))
                line.erase(0, line.find(':') + 2);
            else if (line.starts_with("BULK IN"))
                line = "read";
        }
        return trace;
    }

    /// For a wait that runs to its bound: the log keeps no more than its last events, so that it stays small.
    void Keep_Only_The_Last_Events(size_t count = 20)
    {
        world.fails = [this, count](const Event&) {
            if (world.log.size() > 2 * count)
                world.log.erase(world.log.begin(), world.log.end() - static_cast<ptrdiff_t>(count));
            return false;
        };
    }
};

} // namespace qmb::test
