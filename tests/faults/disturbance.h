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

/// How the fault went, for the log of a sweep; the output sweep also draws its sample of victims from this text.
constexpr const char* How(Fault fault)
{
    switch (fault) {
    case Fault::Fails_For_Good:
        return "failing for good";
    case Fault::Unplugged:
        return "unplugged";
    case Fault::Glitch:
        return "failing once";
    case Fault::Answer_Lost:
        return "losing its answer after the device acted";
    case Fault::Two_In_A_Row:
        return "failing twice in a row";
    case Fault::Three_In_A_Row:
        return "failing three in a row";
    case Fault::Late_Reply:
        return "giving its reply late";
    }
    return "";
}

inline std::string Describe(Fault fault, size_t victim, const Event& transfer)
{
    return std::string(How(fault)) + " at transfer " + std::to_string(victim) + ", " + transfer.Text();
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
