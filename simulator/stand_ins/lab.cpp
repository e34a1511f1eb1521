// The laboratory that the shipped DLL finds behind the stand-ins.
#include "simulator/stand_ins/lab.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "simulator/amplifiers/drive_path.h"
#include "simulator/core/world.h"
#include "simulator/instruments/lcr_meter.h"
#include "simulator/instruments/usb_stages.h"
#include "simulator/tester/sequencer.h"
#include "simulator/tester/tester.h"

namespace sim {
namespace {

Tester* full_size = nullptr;
Sequencer* first_sequencer = nullptr;
Sequencer* second_sequencer = nullptr;

// What only Lab_Plug_Every_Output plugs in.
std::array<const Amplifier_Board*, 2> boards{};
const LCR_Meter* meter = nullptr;
const Chamber* chamber = nullptr;

void Plug_Instruments(World& world)
{
    full_size = &world.Plug<Tester>(0xFE6C, 7);
    full_size->eeprom.Store(0x1EA0, {9, 'S', 'i', 'm', 'u', 'l', 'a', 't', 'e', 'd'});
    full_size->eeprom.Store(0x1E40, {'S', 'I', 'M', '-', '0', '0', '0', '1'});
    full_size->pipes.push_back({.id = 0x86, .max_packet_size = 512});
    first_sequencer = &full_size->Fit<Sequencer>(Sample::Ferroelectric(1e-9, 20e-9, 2.0));

    // A leaky capacitor, whose steady current shows the units of a leakage.
    second_sequencer = &world.Plug<Tester>(0xFE6A, 1).Fit<Sequencer>(Sample{.capacitance = 1e-9, .resistance = 100e6});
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

double Lab_Second_Sample_Volts()
{
    sim::Lab();
    return sim::second_sequencer->Sample_Volts();
}

int Lab_Open_Handles()
{
    return sim::Lab().open_handles;
}

void Lab_Plug_Every_Output(void)
{
    sim::Lab();
    if (sim::meter != nullptr)
        return;
    auto& path = sim::full_size->Fit<sim::Drive_Path>();
    sim::boards = {&path.Add<sim::Amplifier_Board>(2300),
                   &path.Add<sim::Amplifier_Board>(2300, sim::Amplifier_Rating{}, sim::Board_Link::Port)};
    path.Feed(*sim::first_sequencer);
    sim::meter = &sim::full_size->bus.Attach<sim::LCR_Meter>(sim::LCR_Meter::Address);
    sim::chamber = &sim::Lab().Plug<sim::Chamber>();
}

int Lab_Live_Route(int channel)
{
    sim::Lab();
    return sim::boards.at(channel - 1)->Live_Route();
}

int Lab_LCR_Vout_Code(int output)
{
    sim::Lab();
    constexpr uint8_t dac = 0x1E;
    const auto code = sim::meter->dac_codes.find({dac, static_cast<uint8_t>(output == 1 ? 24 : 25)});
    return code != sim::meter->dac_codes.end() ? static_cast<int16_t>(code->second) : 0;
}

int Lab_LCR_Relays(void)
{
    sim::Lab();
    return sim::meter->relays;
}

double Lab_Chamber_Set_Point(void)
{
    sim::Lab();
    return sim::chamber->Set_Point();
}
