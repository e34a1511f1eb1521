// A simulated controller, and the means to talk to it through the C interface.
#pragma once

#include "Vib.h"
#include "simulator/vibrometer/controller.h"

#include <gmock/gmock.h>

#include <array>
#include <string>

namespace vibrometer_test {

using namespace sim::vibrometer;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

enum class Transport { Serial, Tcp, Udp };

/// For the tests in which no timeout is due; it outlasts a busy machine.
constexpr int32_t Patient_Ms = 20000;

/// A 32-bit setting, and the value that it starts with.
constexpr Item Counter{7, 0, 0x0123};
constexpr int32_t Counter_Value = 0x12345678;

inline std::string Last_Status()
{
    std::string text(8192, '?');
    VibLastCommunicationStatus(text.data(), static_cast<uint32_t>(text.size()));
    return text.c_str();
}

class Communication_Test : public testing::Test {
protected:
    explicit Communication_Test(Model model = Model::RAZ_E_110) : controller(model)
    {
        controller.Define(Counter, Int32(Counter_Value));
    }

    ~Communication_Test() override { VibCloseCommunication(handle); }

    int32_t Try_Open(Transport transport, int32_t timeout_ms = Patient_Ms)
    {
        VibCloseCommunication(handle);
        if (transport == Transport::Serial)
            return VibOpenSerialCommunication(&handle, Serial_Port().c_str(), 115200, timeout_ms);
        const auto open =
            transport == Transport::Tcp ? VibOpenTcpEthernetCommunication : VibOpenUdpEthernetCommunication;
        return open(&handle, controller.Address().c_str(), timeout_ms);
    }

    /// Forgets the requests of the opening.
    void Open(Transport transport)
    {
        EXPECT_EQ(Try_Open(transport), 0) << Last_Status();
        controller.Take_Requests();
    }

    const std::string& Serial_Port()
    {
        if (serial_port_.empty())
            serial_port_ = controller.Attach_Serial_Port();
        return serial_port_;
    }

    /// Calls an export that starts with the handle, the device and the command.
    template <typename Export, typename... Arguments>
    int32_t Call(Export function, Item item, Arguments... arguments)
    {
        return function(handle, item.device_type, item.device_number, item.command, arguments...);
    }

    /// The text that an export delivers, or "status" and its status.
    template <typename Export>
    std::string Text_From(Export function, Item item)
    {
        char text[200] = "";
        const int32_t status = Call(function, item, text, uint32_t{sizeof text});
        return status == 0 ? text : "status " + std::to_string(status);
    }

    Request Only_Request()
    {
        const std::vector<Request> requests = controller.Take_Requests();
        EXPECT_THAT(requests, SizeIs(1));
        return requests.at(0);
    }

    Controller controller;
    int32_t handle = 0;

private:
    std::string serial_port_;
};

inline void PrintTo(Transport transport, std::ostream* stream)
{
    *stream << std::array{"Serial", "Tcp", "Udp"}.at(static_cast<size_t>(transport));
}

} // namespace vibrometer_test
