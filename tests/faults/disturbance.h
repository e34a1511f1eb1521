// How the sweeps make a transfer go wrong, and how they name what they did.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "simulator/core/event.h"

namespace qmb::test {

using sim::Event;

enum class Fault {
    Fails_For_Good, ///< It fails, and so does every later transfer of its device with the same text.
    Unplugged,      ///< Its device is unplugged from there on.
    Glitch,         ///< It fails once, before it reaches its device.
    Answer_Lost,    ///< It reaches its device, which acts on it, and its answer is lost, once.
};

inline std::string Describe(Fault fault, size_t victim, const Event& transfer)
{
    const char* how = fault == Fault::Fails_For_Good ? "failing for good"
                      : fault == Fault::Unplugged    ? "unplugged"
                      : fault == Fault::Glitch       ? "failing once"
                                                     : "losing its answer after the device acted";
    return std::string(how) + " at transfer " + std::to_string(victim) + ", " + transfer.Text();
}

/// The USB transfers among the events.
inline std::vector<Event> USB_Transfers(const std::vector<Event>& log)
{
    std::vector<Event> transfers;
    std::ranges::copy_if(log, std::back_inserter(transfers),
                         [](const Event& event) { return (event.kind & Event::USB) != 0; });
    return transfers;
}

} // namespace qmb::test
