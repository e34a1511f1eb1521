// Everything outside the library: the devices on USB, the clock, the user and the firmware folder.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/core/event.h"
#include "simulator/core/usb_device.h"

namespace sim {

using Trace = std::vector<std::string>;

/// The stop window and the user in front of it.
struct Stop_Window {
    std::string label;
    bool shown = false;
    uint8_t* stop_flag = nullptr;
    /// Counted down by every update of the window; the user presses Stop when it reaches 0.
    int updates_until_press = 0;
};

class World {
public:
    /// Plugs a new device in. It lives as long as the world.
    template <typename Device, typename... Arguments>
    Device& Plug(Arguments&&... arguments)
    {
        auto device = std::make_unique<Device>(std::forward<Arguments>(arguments)...);
        Device& plugged = *device;
        devices.push_back(std::move(device));
        return plugged;
    }

    // ---- What the library can do. Each call is logged.

    /// Indexes into `devices`.
    [[nodiscard]] std::vector<size_t> List(std::string_view interface_guid) const;
    /// Null when it fails. What was opened is closed with Close.
    Usb_Device* Open(size_t device_index);
    void Close() { --open_handles; }

    Reply Vendor_In(Usb_Device& device, Setup_Packet setup, size_t length);
    bool Vendor_Out(Usb_Device& device, Setup_Packet setup, const Bytes& data);
    Reply Read_Descriptor(Usb_Device& device, uint8_t type, size_t length);
    /// A bulk transfer that fails takes its whole timeout. The reply that a failed read would have taken is lost with
    /// it, unless it is late.
    Reply Bulk_In(Usb_Device& device, uint8_t pipe, size_t length, std::chrono::milliseconds timeout);
    bool Bulk_Out(Usb_Device& device, uint8_t pipe, const Bytes& data, std::chrono::milliseconds timeout);

    void Sleep(std::chrono::milliseconds duration);
    void Show_Message(const std::string& text, const std::string& caption, bool warning);
    std::optional<std::string> Read_File(const std::string& path);

    void Set_Stop_Label(const std::string& label);
    void Set_Stop_Flag(uint8_t* flag);
    void Show_Stop_Window();
    void Update_Stop_Window();
    void Close_Stop_Window();

    // ---- What a test can see and arrange.

    /// The log's events of the given kinds, as text. The vendor requests that carry I2C transfers are left out.
    [[nodiscard]] Trace Trace_Of(unsigned kinds) const;
    [[nodiscard]] std::vector<Event> Events_Of(unsigned kinds) const;

    /// Asked before each USB transfer and each I2C transfer reaches its device; true makes it fail.
    /// The library tries a vendor request four times, so a fault that is to be seen must last.
    std::function<bool(const Event&)> fails;
    /// Asked after each USB transfer and each I2C transfer has reached its device and acted; true loses its reply, so
    /// that it fails all the same.
    std::function<bool(const Event&)> loses_reply;
    /// Asked of a bulk read that fails: true makes the reply come late, after the read gave up, so that the next read
    /// takes it.
    std::function<bool(const Event&)> late;
    /// May change what a USB device has answered.
    std::function<void(const Event&, Bytes& reply)> tamper;
    /// Makes every transfer fail whose Text() starts with `prefix`, after letting `spared` of them pass.
    void Fail(std::string prefix, int spared = 0);

    /// The virtual clock, which only sleeps and timeouts advance.
    std::chrono::milliseconds now{0};
    [[nodiscard]] double Seconds() const { return std::chrono::duration<double>(now).count(); }
    std::vector<std::unique_ptr<Usb_Device>> devices;
    std::vector<Event> log;
    int open_handles = 0;
    Stop_Window stop_window;
    /// By path. A file that is not here reads as `any_other_file`.
    std::map<std::string, std::string> files;
    std::optional<std::string> any_other_file = ":0300000002008378\r\n:00000001FF\r\n";

    /// Logs an attempted transfer and, unless it is to fail, carries it out. `act` gives a write's reply as empty.
    Reply Attempt(Event event, const std::function<Reply()>& act);

private:
    void Log_Stop_Call(std::string text);
};

/// The one world of the process. Assign an empty one to start afresh.
World& The_World();

} // namespace sim
