// The laboratory that the shipped DLL finds behind the stand-ins.
#include "simulator/stand_ins/lab.h"

#include <algorithm>
#include <chrono>

#include "simulator/core/world.h"
#include "simulator/tester/sequencer.h"
#include "simulator/tester/tester.h"

namespace sim {
namespace {

const Sequencer* first_sequencer = nullptr;

void Plug_Instruments(World& world)
{
    Tester& full_size = world.Plug<Tester>(0xFE6C, 7);
    full_size.eeprom.Store(0x1EA0, {9, 'S', 'i', 'm', 'u', 'l', 'a', 't', 'e', 'd'});
    full_size.eeprom.Store(0x1E40, {'S', 'I', 'M', '-', '0', '0', '0', '1'});
    full_size.pipes.push_back({.id = 0x86, .max_packet_size = 512});
    first_sequencer = &full_size.Fit<Sequencer>(Sample::Ferroelectric(1e-9, 20e-9, 2.0));

    world.Plug<Tester>(0xFE6A, 1).Fit<Sequencer>(Sample::Capacitor(1e-9));
}

} // namespace

World& Lab()
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();

    World& world = The_World();
    if (world.devices.empty())
        Plug_Instruments(world);
    world.now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return world;
}

} // namespace sim

bool Lab_Has_Seen(const char* event)
{
    return std::ranges::any_of(sim::Lab().log, [event](const auto& seen) { return seen.Text().starts_with(event); });
}

void Lab_Forget_Log()
{
    sim::Lab().log.clear();
}

double Lab_Sample_Volts()
{
    sim::Lab();
    return sim::first_sequencer->Sample_Volts();
}

int Lab_Open_Handles()
{
    return sim::Lab().open_handles;
}
