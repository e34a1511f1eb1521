/*
 * Carries out USB transfers on the simulated devices and logs what was done. Each transfer goes
 * through Attempt, which asks for faults, logs the event, lets the device act and fits the reply
 * to the length asked for. Time is virtual: sleeps and failed bulk transfers just add to the
 * clock. Messages, file reads and stop window calls go into the same log, which Events_Of and
 * Trace_Of filter in its original order.
 */
#include "simulator/core/world.h"

namespace sim {
namespace {

// Gives a write the form that Attempt expects: an empty reply for success, nothing for a failure.
Reply Outcome_Of_Write(bool accepted)
{
    return accepted ? Reply{Bytes{}} : std::nullopt;
}

Bytes Device_Descriptor(const Usb_Device& device)
{
    // The 16-bit fields are low byte first, so a product ID of 0x5532 puts 32 at byte 10 and 55 at
    // byte 11.
    Bytes descriptor{18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 1};
    descriptor[10] = device.product_id & 0xFF;
    descriptor[11] = device.product_id >> 8;
    descriptor[12] = device.device_version & 0xFF;
    descriptor[13] = device.device_version >> 8;
    return descriptor;
}

} // namespace

World& The_World()
{
    static World world;
    return world;
}

std::vector<size_t> World::List(std::string_view interface_guid) const
{
    std::vector<size_t> found;
    for (size_t index = 0; index < devices.size(); ++index)
        if (devices[index]->plugged_in && devices[index]->interface_guid == interface_guid)
            found.push_back(index);
    return found;
}

Usb_Device* World::Open(size_t device_index)
{
    // A failed open leaves open_handles as it was, so only a successful one is to be paired with
    // Close.
    if (device_index >= devices.size() || !devices[device_index]->plugged_in || devices[device_index]->refuses_to_open)
        return nullptr;
    ++open_handles;
    return devices[device_index].get();
}

Reply World::Attempt(Event event, const std::function<Reply()>& act)
{
    // The fault is asked for first because it may unplug the device.
    const bool blocked = (fails && fails(event)) || (event.device != nullptr && !event.device->plugged_in);
    // The entry is kept by its index, not by reference, because act may log events of its own, and
    // a growing log can move its entries.
    const size_t place = log.size();
    log.push_back(std::move(event));
    Reply reply = blocked ? std::nullopt : act();
    if (reply && loses_reply && loses_reply(log[place]))
        reply.reset();

    Event& logged = log[place];
    logged.failed = !reply;
    // A length of 0 marks a write, or a read that asked for nothing. The logged data then stays
    // what was sent, and the caller gets an empty reply.
    if (reply && logged.length != 0) {
        if (tamper && logged.device != nullptr)
            tamper(logged, *reply);
        // The cut comes after tampering, so a reply that was made longer still keeps to the length
        // asked for.
        if (reply->size() > logged.length)
            reply->resize(logged.length);
        logged.data = *reply;
    } else if (reply) {
        reply->clear();
    }
    return reply;
}

Reply World::Vendor_In(Usb_Device& device, Setup_Packet setup, size_t length)
{
    return Attempt({.kind = Event::Vendor_In, .device = &device, .setup = setup, .length = length},
                   [&] { return device.Vendor_In(setup, length); });
}

bool World::Vendor_Out(Usb_Device& device, Setup_Packet setup, const Bytes& data)
{
    const auto send = [&] { return Outcome_Of_Write(device.Vendor_Out(setup, data)); };
    return Attempt({.kind = Event::Vendor_Out, .device = &device, .setup = setup, .data = data}, send).has_value();
}

Reply World::Read_Descriptor(Usb_Device& device, uint8_t type, size_t length)
{
    return Attempt({.kind = Event::Descriptor, .device = &device, .address = type, .length = length},
                   [&] { return type == 1 ? Device_Descriptor(device) : Bytes{9, 2, 25, 0, 1, 1, 0, 0x80, 50}; });
}

Reply World::Bulk_In(Usb_Device& device, uint8_t pipe, size_t length, std::chrono::milliseconds timeout)
{
    // Records whether the device was asked at all. It stays false when Attempt blocks the
    // transfer, and then the device has not yet given up its reply.
    bool taken = false;
    Reply reply = Attempt({.kind = Event::Bulk_In, .device = &device, .address = pipe, .length = length}, [&] {
        taken = true;
        return device.Bulk_In(pipe, length);
    });
    if (reply)
        return reply;
    now += timeout;
    // A device that was asked needs no further step. Otherwise its waiting reply is dropped,
    // unless it is to come late. As act did not run, nothing was logged after this read, so the
    // last entry is the read itself.
    if (!taken && !(late && late(log.back())))
        device.Lose_Reply(pipe);
    return reply;
}

bool World::Bulk_Out(Usb_Device& device, uint8_t pipe, const Bytes& data, std::chrono::milliseconds timeout)
{
    const auto send = [&] { return Outcome_Of_Write(device.Bulk_Out(pipe, data)); };
    if (Attempt({.kind = Event::Bulk_Out, .device = &device, .address = pipe, .data = data}, send))
        return true;
    now += timeout;
    return false;
}

void World::Sleep(std::chrono::milliseconds duration)
{
    now += duration;
    log.push_back({.kind = Event::Sleep, .length = static_cast<size_t>(duration.count())});
}

void World::Show_Message(const std::string& text, const std::string& caption, bool warning)
{
    log.push_back({.kind = Event::Message_Box, .text = (warning ? "warning " : "box ") + caption + ": " + text});
}

std::optional<std::string> World::Read_File(const std::string& path)
{
    log.push_back({.kind = Event::File_Read, .text = "file " + path});
    const auto file = files.find(path);
    // With any_other_file empty, a path that is not listed reads as nothing.
    return file == files.end() ? any_other_file : file->second;
}

void World::Log_Stop_Call(std::string text)
{
    log.push_back({.kind = Event::Stop_Call, .text = std::move(text)});
}

void World::Set_Stop_Label(const std::string& label)
{
    Log_Stop_Call("set_stop_lbl " + label);
    stop_window.label = label;
}

void World::Set_Stop_Flag(uint8_t* flag)
{
    Log_Stop_Call("set_stopped");
    // Only the pointer is kept, so the flag must stay valid for as long as an update may press
    // Stop.
    stop_window.stop_flag = flag;
}

void World::Show_Stop_Window()
{
    Log_Stop_Call("start_stop");
    stop_window.shown = true;
}

void World::Update_Stop_Window()
{
    Log_Stop_Call("update_stop");
    // A count of 0 means that the user never presses Stop. From 3, the third update made while the
    // window is shown sets the flag and hides the window; updates of a hidden window do not count.
    // A flag must have been set by then.
    if (stop_window.shown && stop_window.updates_until_press > 0 && --stop_window.updates_until_press == 0) {
        *stop_window.stop_flag = 1;
        stop_window.shown = false;
    }
}

void World::Close_Stop_Window()
{
    Log_Stop_Call("stop_stop");
    stop_window.shown = false;
}

std::vector<Event> World::Events_Of(unsigned kinds) const
{
    std::vector<Event> events;
    for (const Event& event : log)
        if ((event.kind & kinds) != 0 && !event.Carries_I2C())
            events.push_back(event);
    return events;
}

Trace World::Trace_Of(unsigned kinds) const
{
    Trace trace;
    for (const Event& event : Events_Of(kinds))
        trace.push_back(event.Text());
    return trace;
}

void World::Fail(std::string prefix, int spared)
{
    // Only events that match use up the count, since the prefix is tested first: with spared at 2,
    // the first two matches pass and the later ones fail. The new rule replaces whatever fault was
    // set before.
    fails = [prefix = std::move(prefix), spared](const Event& event) mutable {
        return event.Text().starts_with(prefix) && spared-- <= 0;
    };
}

} // namespace sim
