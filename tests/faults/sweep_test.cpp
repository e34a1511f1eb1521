// Every USB transfer of a host's call goes wrong in turn: it fails for good, or its device is unplugged from there on;
// and the user presses Stop at the call's waits. Each time the call comes back in bounded time, says that it failed or
// gives what it gives undisturbed, leaves no device open and no external route live, and the next call works.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/amplifiers/drive_path.h"
#include "simulator/amplifiers/field_board.h"
#include "simulator/instruments/i2c_boards.h"
#include "simulator/instruments/lcr_meter.h"
#include "simulator/instruments/usb_multiplexers.h"
#include "simulator/instruments/usb_stages.h"
#include "simulator/instruments/usb_thermal_controls.h"
#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

using std::chrono::milliseconds;

/// What a call gives its host: codes that are all 0 when it worked, and what it measured, read or set.
struct Answer {
    std::vector<int64_t> status;
    std::vector<uint8_t> data;

    bool operator==(const Answer&) const = default;

    template <typename Value>
    Answer& Add(const Value& value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), bytes, bytes + sizeof value);
        return *this;
    }

    friend void PrintTo(const Answer& answer, std::ostream* out)
    {
        *out << "status " << testing::PrintToString(answer.status) << ", data " << sim::Hex(answer.data);
    }
};

class Sweep;

struct Scenario {
    std::string name;
    /// Plugs in what the scenario needs, before the library is loaded.
    std::function<void(Sweep&)> fit;
    std::function<Answer(Sweep&)> call;
    /// What the host does once the call has come back, undisturbed: it cancels an output, for instance.
    std::function<void()> after = nullptr;
    /// False for the calls that have no way to say that they failed, which need only come back safely.
    bool reports = true;
    /// False for the listing and the selection, which the call makes itself.
    bool selects = true;

    friend void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
};

enum class Fault { Fails_For_Good, Unplugged };

class Sweep : public Task_Test, public testing::WithParamInterface<Scenario> {
public:
    using Measurement_Test::New_Request;
    using Measurement_Test::Voltage;
    using Task_Test::CV;
    using Task_Test::Head_Change;
    using Task_Test::Measure;
    using Task_Test::Run;

    /// A tester of the model with a 100 pF capacitor, and a drive path that a scenario may give amplifiers.
    void Fit_Model(const Model& model, const sim::Sample& sample = sim::Sample::Capacitor(100 * pF))
    {
        Plug_Model(model, sample);
        path = &tester->Fit<sim::Drive_Path>();
        path->Feed(*sequencer);
    }

    /// The current full-size tester, for its accessory bus.
    sim::Tester& Fit_Bus_Tester()
    {
        tester = &Plug_Tester();
        return *tester;
    }

    /// As a host does when it starts, or finds a tester again. Gives the count and the selected tester's family.
    Answer List_And_Select()
    {
        for (size_t k = 0; k < std::size(entries_); ++k)
            entries_[k] = {.Name = names_[k], .Timing = &timing_, .Capabilities = &capabilities_};
        Tester_List list{.Entries = entries_};
        Get_Total_Tester_List(&list);
        Assign_Tester_Index(0, 0);
        const Tester_Capability_Record* selected = What_Is_Tester_USD();
        return {.status = {list.Count, selected != nullptr ? selected->Family : -1}};
    }

    [[nodiscard]] const sim::Sequencer& Sequencer() const { return *sequencer; }
    sim::World& World() { return world; }

    sim::Drive_Path* path = nullptr;

protected:
    void Run_Sweep();

private:
    /// The call, with the checks that hold after every call however it was disturbed.
    Answer Call(const std::string& what);
    void Disturb(Fault fault, size_t victim);
    void Replug(Fault fault);
    void Expect_The_Next_Call_To_Work();

    char names_[QMB_MAX_TESTERS][QMB_TEXT_SIZE]{};
    Tester_Timing_Record timing_{};
    Tester_Capability_Record capabilities_{};
    Tester_List_Entry entries_[QMB_MAX_TESTERS]{};

    Answer undisturbed_;
    milliseconds undisturbed_time_{};
    /// The text of the transfer that fails for good.
    std::optional<std::string> stuck_;
    bool stuck_carries_i2c_ = false;
};

/// Far more than the retries and timeouts of the protocol add to a call, and far less than a wait without end.
constexpr milliseconds Time_Beyond_The_Undisturbed{120'000};
/// Of a call with more waits than these, Stop is pressed at that many spread over them.
constexpr long Most_Stops = 24;

Answer Sweep::Call(const std::string& what)
{
    SCOPED_TRACE(what);
    const milliseconds started = world.now;
    Answer answer = GetParam().call(*this);
    const milliseconds took = world.now - started;
    world.fails = nullptr;
    EXPECT_LE(took, 3 * undisturbed_time_ + Time_Beyond_The_Undisturbed) << "the call takes too long";
    EXPECT_EQ(world.open_handles, 0) << "a device is left open";
    if (GetParam().after)
        GetParam().after();
    // A route may stay live only where the tester was taken away, or where its release is what fails for good.
    if (path != nullptr && tester->plugged_in) {
        EXPECT_TRUE(!path->Route_Is_Live() || stuck_carries_i2c_) << "a route is left live";
    }
    return answer;
}

void Sweep::Disturb(Fault fault, size_t victim)
{
    world.fails = [this, fault, victim, seen = size_t{0}](const Event& event) mutable {
        if ((event.kind & Event::USB) == 0)
            return false;
        if (stuck_)
            return event.Text() == *stuck_;
        if (seen++ != victim)
            return false;
        stuck_ = event.Text();
        stuck_carries_i2c_ = event.Carries_I2C();
        if (fault == Fault::Unplugged) {
            for (const auto& device : world.devices)
                device->plugged_in = device->plugged_in && device.get() != event.device;
        }
        return true;
    };
}

void Sweep::Replug(Fault fault)
{
    world.fails = nullptr;
    world.stop_window.updates_until_press = 0;
    stuck_.reset();
    stuck_carries_i2c_ = false;
    for (const auto& device : world.devices)
        device->plugged_in = true;
    // A device that was away is found again as a host finds it.
    if (fault == Fault::Unplugged && GetParam().selects)
        List_And_Select();
}

void Sweep::Expect_The_Next_Call_To_Work()
{
    world.log.clear();
    const Answer next = Call("the next call");
    if (GetParam().reports) {
        EXPECT_EQ(next, undisturbed_) << "the next call does not work";
    } else {
        EXPECT_EQ(next.status, undisturbed_.status) << "the next call does not work";
    }
}

void Sweep::Run_Sweep()
{
    const Scenario& scenario = GetParam();
    Start_Afresh();
    scenario.fit(*this);
    Load();
    if (scenario.selects)
        List_And_Select();

    // The first call may leave what the next starts from: an amplification level, a range, a clock.
    world.log.clear();
    const milliseconds started = world.now;
    const Answer first = scenario.call(*this);
    undisturbed_time_ = world.now - started;
    if (scenario.after)
        scenario.after();
    world.log.clear();
    undisturbed_ = Call("the undisturbed call");
    ASSERT_EQ(undisturbed_, first) << "the scenario gives the same twice";
    if (scenario.reports) {
        ASSERT_THAT(undisturbed_.status, testing::Each(0)) << "the scenario works undisturbed";
    }

    std::vector<Event> transfers;
    std::ranges::copy_if(world.log, std::back_inserter(transfers),
                         [](const Event& event) { return (event.kind & Event::USB) != 0; });
    const long waits = std::ranges::count_if(
        world.log, [](const Event& event) { return event.kind == Event::Stop_Call && event.text == "update_stop"; });
    ASSERT_FALSE(transfers.empty());
    std::cout << GetParam().name << ": " << transfers.size() << " transfers, " << waits << " waits, "
              << undisturbed_time_.count() << " ms" << std::endl;

    // A victim beyond the end of a call that ended early goes by unseen.
    for (size_t victim = 0; victim < transfers.size(); ++victim) {
        for (const Fault fault : {Fault::Fails_For_Good, Fault::Unplugged}) {
            const std::string what = (fault == Fault::Unplugged ? "unplugged at transfer " : "failing for good: ") +
                                     std::to_string(victim) + ", " + transfers[victim].Text();
            SCOPED_TRACE(what);
            world.log.clear();
            Disturb(fault, victim);
            const Answer answer = Call("the disturbed call");
            if (scenario.reports && answer.status == undisturbed_.status) {
                EXPECT_EQ(answer.data, undisturbed_.data) << "a failure passes for valid data";
            }
            Replug(fault);
            Expect_The_Next_Call_To_Work();
            if (HasFailure())
                return;
        }
    }

    const long stops = std::min(waits, Most_Stops);
    for (long k = 0; k < stops; ++k) {
        const long update = 1 + (waits - 1) * k / std::max(stops - 1, 1L);
        const std::string what = "stopped at wait " + std::to_string(update) + " of " + std::to_string(waits);
        SCOPED_TRACE(what);
        world.log.clear();
        world.stop_window.updates_until_press = static_cast<int>(update);
        const Answer answer = Call("the stopped call");
        if (scenario.reports && answer.status == undisturbed_.status) {
            EXPECT_EQ(answer.data, undisturbed_.data) << "a stop passes for valid data";
        }
        Replug(Fault::Fails_For_Good);
        Expect_The_Next_Call_To_Work();
        if (HasFailure())
            return;
    }
}

TEST_P(Sweep, Holds)
{
    Run_Sweep();
}

// ---- The measurements

const Model& Named(std::string_view name)
{
    const Model* model = std::ranges::find(Measuring_Models, name, &Model::name);
    return *model;
}

/// One model of each read-back format, by control transfers and by bulk pipe.
const Model* const Formats[] = {
    &Named("M01"), // 120: three channels, by control transfers
    &Named("M02"), // 110: the same by bulk pipe
    &Named("M04"), // 90: four channels of 14 bits
    &Named("M05"), // 80: four channels
    &Named("M06"), // 70: with its test head
    &Named("M11"), // 45: mirrored buses, by bulk pipe
    &Named("M14"), // 46: the same by control transfers
    &Named("M15"), // 48: 18 bits, by bulk pipe
    &Named("M21"), // 102: the full-size tester, by control transfers
};

const Model& Full_Size = Named("M19"); // 101, by bulk pipe

constexpr const char* Task_Names[] = {"hysteresis", "multipass", "pulse", "leakage", "cv"};

Answer Measured(Task_Kind kind, const Sweep::Head_Change& change = {})
{
    Outcome outcome;
    if (kind == Task_Kind::CV) {
        // One step of one point: each point of a full-size tester's C/V is hundreds of transfers.
        const auto request = Sweep::CV({1}, 1, 100 * Microsecond);
        request->CV_Points_Per_Step = 1;
        if (change)
            change(request->Common);
        Sweep::Run(request);
        outcome = {request->Common, {request.Results().begin(), request.Results().end()}};
    } else {
        outcome = Sweep::Measure(kind, change);
    }
    Answer answer{.status = {outcome.common.Error_Code}};
    for (const Result_Record& result : outcome.results)
        answer.Add(result);
    return answer;
}

/// The tester's drive in millivolts at each point that it played, and whether it still plays.
Answer Played(const Sweep& sweep, int32_t error_code)
{
    Answer answer{.status = {error_code}};
    answer.Add(sweep.Sequencer().Running());
    if (!sweep.Sequencer().runs.empty())
        for (const std::vector<double>& segment : sweep.Sequencer().runs.back().drive_volts)
            for (const double volts : segment)
                answer.Add(std::lround(volts * 1000));
    return answer;
}

void Cancel_Output()
{
    Tester_Request_Block block{};
    External_Tester_IO_Control(Tester_IOCTL_Cancel, &block);
}

Answer DC_Bias(Sweep& sweep, const Sweep::Head_Change& change = {})
{
    auto request = Sweep::New_Request<DC_Bias_Request>();
    request->DC_Level = Sweep::Voltage(2);
    if (change)
        change(request->Common);
    External_Tester_IO_Control(Tester_IOCTL_DC_Bias, request.get());
    return Played(sweep, request->Common.Error_Code);
}

Answer Waveform(Sweep& sweep)
{
    constexpr double cycle[] = {0.5, 2, -1, 0};
    auto request = Sweep::New_Request<Waveform_Request>(std::size(cycle));
    request->Waveform_Mode_Switch = 1;
    request->Waveform_Point_Period = Millisecond;
    request->Waveform_Points_Per_Cycle = std::size(cycle);
    std::ranges::transform(cycle, request->Waveform_Voltages, Sweep::Voltage);
    External_Tester_IO_Control(Tester_IOCTL_Waveform, request.get());
    return Played(sweep, request->Common.Error_Code);
}

Answer One_Point(Sweep&)
{
    auto request = Sweep::New_Request<DC_Bias_Request>();
    request->DC_Level = Sweep::Voltage(2);
    Result_Record point{};
    const bool refused = Read_One_Point(request.get(), &point);
    return Answer{.status = {refused, request->Common.Error_Code}}.Add(point);
}

void Externally(Tester_Request_Block& head)
{
    head.Amplifier_Mode = 2;
    head.Amplification_Level = 2;
}

void Internally(Tester_Request_Block& head)
{
    head.Amplifier_Mode = 1;
    head.Amplification_Level = 2;
}

std::vector<Scenario> Measurements()
{
    std::vector<Scenario> scenarios;
    for (const Model* model : Formats) {
        for (const Task_Kind kind : All_Tasks) {
            scenarios.push_back({.name = std::string(model->name) + "_" + Task_Names[static_cast<int>(kind)],
                                 .fit = [model](Sweep& sweep) { sweep.Fit_Model(*model); },
                                 .call = [kind](Sweep&) { return Measured(kind); }});
        }
    }
    for (const Task_Kind kind : All_Tasks) {
        scenarios.push_back({.name = std::string("through_a_board_") + Task_Names[static_cast<int>(kind)],
                             .fit =
                                 [](Sweep& sweep) {
                                     sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
                                     sweep.path->Add<sim::Amplifier_Board>();
                                 },
                             .call = [kind](Sweep&) { return Measured(kind, Externally); }});
    }
    scenarios.push_back({.name = "through_the_interface_hysteresis",
                         .fit =
                             [](Sweep& sweep) {
                                 sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
                                 sweep.path->Add<sim::HV_Interface>();
                             },
                         .call = [](Sweep&) { return Measured(Task_Kind::Hysteresis, Externally); }});
    scenarios.push_back({.name = "internally_amplified_pulse",
                         .fit =
                             [](Sweep& sweep) {
                                 sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
                                 sweep.path->Add<sim::Controller_Amplifier>(sim::Controller_Amplifier::Stepped_200V);
                             },
                         .call = [](Sweep&) { return Measured(Task_Kind::Pulse, Internally); }});

    for (const Model* model : {Formats[0], Formats[8]}) {
        scenarios.push_back({.name = std::string(model->name) + "_dc_bias",
                             .fit = [model](Sweep& sweep) { sweep.Fit_Model(*model); },
                             .call = [](Sweep& sweep) { return DC_Bias(sweep); },
                             .after = Cancel_Output});
        scenarios.push_back({.name = std::string(model->name) + "_waveform",
                             .fit = [model](Sweep& sweep) { sweep.Fit_Model(*model); },
                             .call = Waveform,
                             .after = Cancel_Output});
    }
    scenarios.push_back({.name = "through_a_board_dc_bias",
                         .fit =
                             [](Sweep& sweep) {
                                 sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
                                 sweep.path->Add<sim::Amplifier_Board>();
                             },
                         .call = [](Sweep& sweep) { return DC_Bias(sweep, Externally); },
                         .after = Cancel_Output});
    for (const Model* model : {&Named("M17"), Formats[8]}) {
        scenarios.push_back({.name = std::string(model->name) + "_single_point",
                             .fit = [model](Sweep& sweep) { sweep.Fit_Model(*model, sim::Sample::Resistor(1e9)); },
                             .call = One_Point,
                             .after = Cancel_Output});
    }
    return scenarios;
}

// ---- Listing and selection

std::vector<Scenario> Selections()
{
    return {{.name = "listing_and_selecting_two_testers",
             .fit =
                 [](Sweep& sweep) {
                     sweep.Fit_Model(Full_Size);
                     sweep.Fit_Model(*Formats[0]);
                 },
             .call = [](Sweep& sweep) { return sweep.List_And_Select(); },
             .reports = false,
             .selects = false},
            {.name = "accessory_configuration",
             .fit =
                 [](Sweep& sweep) {
                     sweep.Fit_Model(Full_Size);
                     sweep.path->Add<sim::Amplifier_Board>();
                 },
             .call =
                 [](Sweep&) {
                     Accessory_Configuration_Record record{};
                     External_Tester_IO_Control(Tester_IOCTL_Accessory_Configuration, &record);
                     return Answer{.status = {record.Board_Types[0], record.Board_Types[1]}};
                 },
             .reports = false}};
}

// ---- The instruments

template <typename Part>
Scenario On_The_Bus(std::string name, std::function<Answer()> call)
{
    return {.name = std::move(name),
            .fit =
                [](Sweep& sweep) {
                    sim::Tester& tester = sweep.Fit_Bus_Tester();
                    if constexpr (requires { Part::Address; })
                        tester.bus.Attach<Part>(Part::Address);
                    else
                        tester.Fit<Part>();
                },
            .call = [call = std::move(call)](Sweep&) { return call(); }};
}

/// A board of two parts on the bus: its switch and its identity memory.
template <typename Switch, typename Memory>
Scenario On_The_Bus_At(uint8_t switch_address, uint8_t memory_address, std::string name, std::function<Answer()> call)
{
    return {.name = std::move(name),
            .fit =
                [=](Sweep& sweep) {
                    sim::Tester& tester = sweep.Fit_Bus_Tester();
                    tester.bus.Attach<Switch>(switch_address);
                    tester.bus.Attach<Memory>(memory_address);
                },
            .call = [call = std::move(call)](Sweep&) { return call(); }};
}

template <typename Device>
Scenario On_USB(std::string name, std::function<Answer()> call)
{
    return {.name = std::move(name),
            .fit =
                [](Sweep& sweep) {
                    sweep.Fit_Bus_Tester();
                    sweep.World().Plug<Device>();
                },
            .call = [call = std::move(call)](Sweep&) { return call(); }};
}

std::vector<Scenario> Instruments()
{
    return {
        On_The_Bus<sim::Field_Board>("field_board",
                                     [] {
                                         double volts = 0;
                                         const uint32_t set = Set_Voltage_on_I2C_DAC(2.5, 3);
                                         const bool read = Read_Voltage_on_I2C_DAC(&volts, 3);
                                         const bool relay = Set_I2C_DAC_Relay(1, 3);
                                         return Answer{.status = {set != 1, !read, !relay}}.Add(volts);
                                     }),
        On_The_Bus<sim::LCR_Meter>(
            "lcr_meter_sweep",
            [] {
                KVT_5521_LCR_Record& record = *Get_KVT_5521_LCR();
                record.Start_Frequency = 1000;
                record.Increment_Frequency = 1000;
                record.Increments = 6;
                record.Settling_Cycles = 10;
                record.Command = KVT_5521_Sweep;
                return Answer{.status = {KVT_5521_LCR()}}.Add(record.Real).Add(record.Imaginary).Add(record.Phase);
            }),
        On_The_Bus<sim::Signal_Generator>("signal_generator",
                                          [] {
                                              double volts = 0;
                                              double hertz = 0;
                                              const int32_t set = KVT_5532_Set_Vout1_Volts(1.5);
                                              const int32_t read = KVT_5532_Read_ADC(&volts);
                                              const int32_t count = KVT_5532_Read_Frequency_Counter(&hertz);
                                              return Answer{.status = {set, read, count}}.Add(volts).Add(hertz);
                                          }),
        On_The_Bus<sim::Matrix_Board>("matrix_board",
                                      [] {
                                          KVT_8876_Matrix_Board_Record copy{};
                                          const int32_t dac = KVT_8876_Set_DacA_Volts(1.25);
                                          const int32_t relays = KVT_8876_Set_INx_OUTx_Relays(0x5);
                                          const int32_t status = KVT_8876_Read_Status(&copy);
                                          return Answer{.status = {dac, relays, status}}.Add(copy);
                                      }),
        On_The_Bus<sim::Current_Source>("current_source",
                                        [] {
                                            KVT_Current_Source_Record& record = *Get_KVT_Current_Source();
                                            const int32_t connect = KVT_Current_Source_Connect_External_Drive(1);
                                            record.Command = KVT_CS_Read_Status;
                                            const int32_t status = KVT_Current_Source();
                                            return Answer{.status = {connect, status}}.Add(record);
                                        }),
        On_The_Bus<sim::KLNS_Selector>("klns_selector",
                                       [] {
                                           int32_t status = 0;
                                           const bool set = KLNS_Selector_Set_Sensor(198, -9);
                                           const bool read = KLNS_Selector_Read_Status(&status);
                                           return Answer{.status = {!set, !read}}.Add(status);
                                       }),
        On_The_Bus<sim::External_200V_Amplifier>("external_200_v_amplifier",
                                                 [] {
                                                     const uint8_t set = Set_External_200_V_Gain(100);
                                                     const uint8_t off = Set_External_200_V_Gain(0);
                                                     return Answer{.status = {set != 1, off != 1}};
                                                 }),
        On_The_Bus_At<sim::IO_Expander, sim::I2C_EEPROM>(0x40, 0xA6, "me_fixture",
                                                         [] {
                                                             ME_Thin_Film_Fixture_Record record{
                                                                 .Command = ME_Fixture_Select_Path_2};
                                                             const uint32_t path = ME_Thin_Film_Test_Fixture(&record);
                                                             record.Command = ME_Fixture_Read_Identity;
                                                             const uint32_t read = ME_Thin_Film_Test_Fixture(&record);
                                                             return Answer{.status = {path, read}}.Add(record);
                                                         }),
        On_The_Bus_At<sim::IO_Expander, sim::I2C_EEPROM>(0x42, 0xA8, "klns_connector",
                                                         [] {
                                                             const uint32_t set = KLNS_Connector_Set_Switch(2);
                                                             return Answer{.status = {set != 1}};
                                                         }),
        On_USB<sim::Mux_6643>("mux_6643",
                              [] {
                                  KVT_6643_Mux_Record& mux = Get_KVT_6643_Mux()[0];
                                  mux.Relays_A = 0x12;
                                  mux.Relays_B = 0x34;
                                  mux.Command = KVT_MUX_SET_RELAYS;
                                  const int32_t set = KVT_6643_Mux();
                                  mux.Command = KVT_MUX_READ_STATUS;
                                  const int32_t read = KVT_6643_Mux();
                                  return Answer{.status = {set, read, mux.Result}}.Add(mux);
                              }),
        On_USB<sim::Mux_Q9315X>("mux_q9315x",
                                [] {
                                    KVT_Q9315X_Mux_Record mux{.Command = KVT_MUX_SET_RELAYS, .Relays = 0x1234};
                                    const int32_t set = KVT_Q9315X_Mux(&mux);
                                    mux.Command = KVT_MUX_READ_STATUS;
                                    const int32_t read = KVT_Q9315X_Mux(&mux);
                                    return Answer{.status = {set, read}}.Add(mux);
                                }),
        On_USB<sim::Chamber>("chamber",
                             [] {
                                 Thermex_77TX_HXU_Record copy{};
                                 const int32_t set = Thermex_77TX_Set_Temperature(30);
                                 const int32_t read = Thermex_77TX_Read_Status(&copy);
                                 const int32_t off = Thermex_77TX_Heater_Off();
                                 return Answer{.status = {set, read, off}}.Add(copy);
                             }),
        On_USB<sim::E31_Fixture>("e31_fixture",
                                 [] {
                                     Get_KVT_7786_TF()->Present = 1;
                                     Get_KVT_7786_TF()->IO.Initialised = 1;
                                     KVT_7786_TF_Record copy{};
                                     const int32_t shown = KVT_7786_Write_To_LCD(1, "Ready");
                                     const int32_t read = KVT_7786_Read_Status(&copy);
                                     const int32_t stop = KVT_7786_Motor_Stop();
                                     return Answer{.status = {shown, read, stop}}.Add(copy);
                                 }),
        On_USB<sim::ZELK_II>("zelk_ii",
                             [] {
                                 ZELK_II_Record copy{};
                                 const int32_t set = ZELK_II_Set_Temperature(25);
                                 const int32_t read = ZELK_II_Read_Status(&copy);
                                 return Answer{.status = {set, read}}.Add(copy);
                             }),
    };
}

std::vector<Scenario> Every_Scenario()
{
    std::vector<Scenario> scenarios = Selections();
    for (auto&& more : {Measurements(), Instruments()})
        scenarios.insert(scenarios.end(), more.begin(), more.end());
    return scenarios;
}

INSTANTIATE_TEST_SUITE_P(, Sweep, testing::ValuesIn(Every_Scenario()),
                         [](const testing::TestParamInfo<Scenario>& row) { return row.param.name; });

} // namespace
} // namespace qmb::test
