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
    Two_In_A_Row,   ///< It fails, and so does the transfer after it, whatever its device.
    Three_In_A_Row, ///< It fails, and so do the two transfers after it.
    Late_Reply,     ///< A bulk read gives up, and its reply comes after, for the next read to take.
};

inline std::string Describe(Fault fault, size_t victim, const Event& transfer)
{
    const char* how = "";
    switch (fault) {
    case Fault::Fails_For_Good:
        how = "failing for good";
        break;
    case Fault::Unplugged:
        how = "unplugged";
        break;
    case Fault::Glitch:
        how = "failing once";
        break;
    case Fault::Answer_Lost:
        how = "losing its answer after the device acted";
        break;
    case Fault::Two_In_A_Row:
        how = "failing twice in a row";
        break;
    case Fault::Three_In_A_Row:
        how = "failing three in a row";
        break;
    case Fault::Late_Reply:
        how = "giving its reply late";
        break;
    }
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
