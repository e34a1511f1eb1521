// A controller on one of its two links, and a settings record that points at it.
#pragma once

#include <string>
#include <vector>

#include "simulator/vibrometer/controller.h"
#include "tests/support/measurement_test.h"

namespace qmb::test {

namespace vib = sim::vibrometer;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::IsEmpty;

enum class Link { TCP, Serial };

inline void PrintTo(Link link, std::ostream* out)
{
    *out << (link == Link::TCP ? "TCP" : "Serial");
}

constexpr vib::Item Velocity_Range{7, 0, 10};
constexpr vib::Item Bandwidth{7, 0, 18};
constexpr vib::Item Displacement_Range{9, 0, 10};

class Vibrometer_Test : public Measurement_Test, public testing::WithParamInterface<Link> {
protected:
    Vibrometer_Test()
    {
        if (!tcp)
            controller.Attach_Serial_Port(settings.COM_Port);
    }

    /// The requests since the last call: "open" for the one that starts a connection, else as "set 7.10 = 2".
    Trace Take_Requests()
    {
        Trace lines;
        for (const vib::Request& request : controller.Take_Requests()) {
            EXPECT_EQ(request.local_port != 0, tcp) << "It came over the other link.";
            lines.push_back(request.item == vib::Item{1, 0, 6} ? "open" : Text_Of(request));
        }
        return lines;
    }

    Trace Take_Boxes() { return Take(Event::Message_Box); }

    /// What a user reads when the controller lacks a command, and when it refuses an entry of a list of ranges.
    static std::string Unknown_Command(int command)
    {
        return "Firmware error: Wrong attribute: The device firmware received a wrong device command. (Device "
               "command: " +
               std::to_string(command) + ") - Status Code: 5";
    }
    static constexpr const char* Refused_Range =
        "Firmware error: Wrong payload data: The device firmware received a command with wrong payload data, i.e. with "
        "a value which is out of range. (Device command: 10) - Status Code: 7";

    const bool tcp = GetParam() == Link::TCP;
    const vib::Model model = tcp ? vib::Model::RAZ_E_110 : vib::Model::REV_500;
    vib::Controller controller{model, "127.0.1.200"};
    Vibrometer_Settings_Record settings{.Use_Ethernet = static_cast<uint8_t>(tcp ? 2 : 0),
                                        .Baud_Rate = 115200,
                                        .COM_Port = 7,
                                        .IP_Address = {127, 0, 1, 200}};

private:
    static std::string Text_Of(const vib::Request& request)
    {
        const char* const verbs[] = {"", "names ", "available ", "get ", "set "};
        const vib::Item item = request.item;
        EXPECT_EQ(item, (vib::Item{item.device_type, 0, item.command, 1}));
        std::string text = verbs[static_cast<size_t>(request.verb)] + std::to_string(item.device_type) + '.' +
                           std::to_string(item.command);
        for (const int16_t value : request.value.Elements<int16_t>())
            text += " = " + std::to_string(value);
        return text;
    }
};

} // namespace qmb::test
