/*
 * Builds a simulated tester out of fuzz input and runs the driver library against it. Equip draws
 * the model, the sample, the amplifiers and at most one group of instruments, and sets the tester
 * and path pointers, which are null before. Run_Host then loads the library, selects the tester
 * and makes calls with what is left of the input. The world is shared by every Lab, so the
 * constructor resets it and the destructor takes out its hooks before it unloads the library.
 */
#include "tests/fuzz/targets/lab.h"

#include "QMB_USB_Driver.h"
#include "driver/lifecycle.h"
#include "simulator/amplifiers/field_board.h"
#include "simulator/instruments/i2c_boards.h"
#include "simulator/instruments/lcr_meter.h"
#include "simulator/instruments/usb_multiplexers.h"
#include "simulator/instruments/usb_stages.h"
#include "simulator/instruments/usb_thermal_controls.h"
#include "simulator/tester/test_head.h"
#include "tests/fuzz/targets/host_calls.h"
#include "tests/fuzz/targets/targets.h"
#include "tests/support/tester_models.h"

namespace qmb::fuzz {
namespace {

using namespace sim;

constexpr int Most_Calls = 5;
/// A request may ask for hours. The user is not that patient.
constexpr int Updates_Until_Stop = 300;

// The one choice outside Measuring_Models. Equip recognises it by its address and gives it no
// Sequencer.
constexpr test::Model Sensor_Tester{"sensor", 133, 0xFE03, 1, 512};

constexpr Sample Samples[] = {
    {.capacitance = 100e-12}, {},
    {.capacitance = 1e-6},    {.resistance = 1e3},
    {.resistance = 1e9},      {.capacitance = 1e-10, .saturation_charge = 5e-9},
};
constexpr double Drifts[] = {0, 1e-11, -1e-9, 1e-7, -1e-5, 1e-2};
constexpr double Ramp_Offsets[] = {0, 0.002, -0.02, 1};

// A draw of 0 matches no case and leaves the path without an internal amplifier.
void Fit_Internal_Amplifier(Drive_Path& path, Input& input)
{
    using Amplifier = Controller_Amplifier;
    constexpr uint32_t ids[] = {Amplifier::Single_Range_100V, Amplifier::Multi_Range_100V, Amplifier::Stepped_200V,
                                Amplifier::Sequenced_500V, Amplifier::Task_Mode_500V};
    switch (input.Below(4)) {
    case 1:
        path.Add<Older_Amplifier>(input.Flag() ? 200 : 100);
        break;
    case 2:
        path.Add<Expander_Amplifier>(input.Flag() ? 12 : 10);
        break;
    case 3:
        path.Add<Amplifier>(input.One_Of(ids));
        break;
    }
}

// Draws 1 and 2 fit the same kinds of board and differ only in the link: for family 45, a 1 gives
// Bus and a 2 gives Mirrored_Port, where most other families get Port. A draw of 0 fits nothing.
void Fit_External_Amplifier(Tester& tester, Drive_Path& path, int family, Input& input)
{
    constexpr int32_t Permanent_Board = 2600;
    constexpr int32_t types[] = {2300, 2100, 2200, 2400, 2500, Permanent_Board, 2700, 2750};
    const Board_Link port = family == 45 || family == 46 ? Board_Link::Mirrored_Port : Board_Link::Port;
    switch (const size_t kind = input.Below(5)) {
    case 1:
    case 2: {
        const int32_t type = input.One_Of(types);
        const Board_Link link = kind == 1 ? Board_Link::Bus : port;
        if (type == Permanent_Board) // It has no route to open, so only its memories count.
            tester.Fit<Amplifier_Board>(type, Amplifier_Rating{}, link);
        else
            path.Add<Amplifier_Board>(type, Amplifier_Rating{}, link);
        break;
    }
    case 3:
        path.Add<HV_Interface>();
        break;
    case 4:
        path.Add<External_200V_Amplifier>();
        break;
    }
}

// One frequency is drawn for both the meter and the generator, so the two agree. The choices
// include 0.
void Attach_Bus_Instruments(I2C_Bus& bus, Input& input)
{
    constexpr double frequencies[] = {1000, 0, 0.5, 20, 50e3, 3e6};
    const double hertz = input.One_Of(frequencies);
    bus.Attach<LCR_Meter>(LCR_Meter::Address).signal_frequency = hertz;
    bus.Attach<Signal_Generator>(Signal_Generator::Address).signal_frequency = hertz;
    bus.Attach<Matrix_Board>(Matrix_Board::Address);
    bus.Attach<Current_Source>(Current_Source::Address);
    bus.Attach<KLNS_Selector>(KLNS_Selector::Address);
    for (const uint8_t fixture_switch : {0x40, 0x42})
        bus.Attach<IO_Expander>(fixture_switch);
    for (const uint8_t fixture_memory : {0xA6, 0xA8})
        bus.Attach<I2C_EEPROM>(fixture_memory);
}

void Plug_USB_Instruments(World& world, Input& input)
{
    // The braces fix the order in which the three are plugged in. The pointers are used after more
    // devices have been plugged in, so the world must not move a device once it holds it.
    Philtec_Sensor* const sensors[] = {&world.Plug<Chamber>().sensor, &world.Plug<E31_Fixture>().sensor,
                                       &world.Plug<ZELK_II>().sensor};
    world.Plug<Mux_6643>();
    world.Plug<Mux_Q9315X>();
    world.Plug<Thermal_Accessory>();

    // Text is easier to spoil here than in the pieces in which it travels.
    if (input.Flag()) {
        for (auto& [line, answer] : input.One_Of(sensors)->answers) {
            // The place lies inside the answer, as replace would throw beyond its end. The length
            // may be too long, since replace stops at the end: with 10 characters, place 7 and
            // length 200, the last 3 are replaced.
            const size_t place = input.Below(answer.size());
            const size_t length = input.Byte();
            answer.replace(place, length, input.Text());
        }
    }
}

} // namespace

Lab::Lab()
{
    world = {};
}

Lab::~Lab()
{
    // Unloading can still talk to the devices, so nothing may fail or alter its transfers. After a
    // complete Run_Host this is a second unload; it matters when a broken promise is thrown before
    // Run_Host reaches its own.
    world.fails = nullptr;
    world.tamper = nullptr;
    Unload_Driver();
}

void Lab::Equip(Input& input)
{
    // The draw has one value more than the table has rows. With 10 rows, 0 to 9 pick a row and 10
    // picks Sensor_Tester.
    const size_t row = input.Below(std::size(test::Measuring_Models) + 1);
    const test::Model& model = row < std::size(test::Measuring_Models) ? test::Measuring_Models[row] : Sensor_Tester;
    tester = &world.Plug<Tester>(model.product, model.version);
    if (model.packet_size != 0)
        tester->pipes.push_back({.id = 0x86, .max_packet_size = model.packet_size});
    if (model.family == 70)
        tester->Fit<Test_Head>();

    path = &tester->Fit<Drive_Path>();
    // These three are drawn even for Sensor_Tester, which has no use for them, so the bytes that
    // follow keep their meaning whatever the model.
    const Sample& sample = input.One_Of(Samples);
    const double drift_amperes = input.One_Of(Drifts);
    const double ramp_offset_volts = input.One_Of(Ramp_Offsets);
    if (&model == &Sensor_Tester) {
        // Without a Sequencer there is no data to send, so a bulk read gets as many zero bytes as
        // it asks for.
        tester->on_bulk_in = [](uint8_t, size_t length) { return Bytes(length); };
    } else {
        Sequencer& sequencer = tester->Fit<Sequencer>(sample);
        sequencer.drift_amperes = drift_amperes;
        sequencer.ramp_offset_volts = ramp_offset_volts;
        path->Feed(sequencer);
    }
    Fit_Internal_Amplifier(*path, input);
    Fit_External_Amplifier(*tester, *path, model.family, input);

    switch (input.Below(4)) {
    case 1:
        Attach_Bus_Instruments(tester->bus, input);
        break;
    case 2:
        Plug_USB_Instruments(world, input);
        break;
    case 3:
        tester->Fit<Field_Board>();
        break;
    }
}

int Lab::List_Testers()
{
    Require(Load_Driver(), "the library loads");
    char name[QMB_TEXT_SIZE];
    Tester_Timing_Record timing;
    Tester_Capability_Record capabilities;
    // There is room for one entry, which is enough for the single tester that Equip plugs in.
    Tester_List_Entry entry{.Name = name, .Timing = &timing, .Capabilities = &capabilities};
    Tester_List list{.Entries = &entry};
    Get_Total_Tester_List(&list);
    Require(list.Count == 0 || name[entry.Name_Length] == '\0', "a tester's name is terminated");
    return list.Count;
}

void Lab::Run_Host(Input& input)
{
    List_Testers();
    Assign_Tester_Index(0, false);
    for (int call = 0; call < Most_Calls && !input.Ended(); ++call) {
        world.log.clear();
        // Set again before each call, so that each has the full allowance whatever the one before
        // it used up.
        world.stop_window.updates_until_press = Updates_Until_Stop;
        Make_Host_Call(input);
        // Checked after each call and not once at the end, so that a handle left open is blamed on
        // the call that left it.
        Require(world.open_handles == 0, "no call leaves a device open");
    }
    Unload_Driver();
}

} // namespace qmb::fuzz
