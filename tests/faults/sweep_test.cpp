// Every USB transfer of a host's call goes wrong in turn: it fails for good, its device is unplugged from there on, it
// fails once and works again, it and the next one or two fail, as a discharge beside the cable spoils a few in a row,
// or a reply comes after its read gave up; and the user presses Stop at the call's waits. Each time the call comes back
// in bounded time, says that it failed or gives what it gives undisturbed, leaves no device open, leaves every output
// that the library can still reach at rest but what the call is to leave on, and the next call works. A second
// selection after a call that leaves something switched, and the unload, each of whose transfers goes wrong in turn
// too, leave every output at rest.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "simulator/amplifiers/drive_path.h"
#include "simulator/amplifiers/field_board.h"
#include "simulator/instruments/i2c_boards.h"
#include "simulator/instruments/lcr_meter.h"
#include "simulator/instruments/usb_multiplexers.h"
#include "simulator/instruments/usb_stages.h"
#include "simulator/instruments/usb_thermal_controls.h"
#include "tests/faults/disturbance.h"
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
    std::function<void(Sweep&)> after = nullptr;
    /// The outputs that the call is to leave on, by the start of what their instruments call them. Exactly these are
    /// live after the call undisturbed; a second selection leaves on only what is not on the bus; unload nothing.
    std::vector<std::string> leaves_on = {};
    /// What stands as it stands before each call, undisturbed: outputs that a host has left on and then crashed.
    std::function<void(Sweep&)> before = nullptr;
    /// False for the calls that have no way to say that they failed, which need only come back safely.
    bool reports = true;
    /// False for the listing and the selection, which the call makes itself.
    bool selects = true;
    /// False for the calls too long to disturb at each transfer; their second selection and unload still are.
    bool disturbed = true;
    /// The list position that a second selection selects: that of the tester that the call leaves something on.
    int32_t reselected = 0;

    friend void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
};

struct Fault_Kind {
    Fault fault;
    /// For a fault that passes: the transfers that fail, from the victim on, whatever their device. 0 for one that
    /// lasts.
    size_t failing;
    /// Whether it is tried at every transfer of a call, or at a sample of them.
    bool sampled;
};

// clang-format off
constexpr Fault_Kind Fault_Kinds[] = {
    // fault                    failing  sampled
    {Fault::Fails_For_Good,     0,       false},
    {Fault::Unplugged,          0,       false},
    {Fault::Glitch,             1,       false},
    {Fault::Two_In_A_Row,       2,       true},
    {Fault::Three_In_A_Row,     3,       true},
    {Fault::Late_Reply,         1,       true},
};
// clang-format on

/// A reply can come late only to a read of a bulk pipe: a control transfer ends with its status stage.
bool Applies(const Fault_Kind& kind, const Event& transfer)
{
    return kind.fault != Fault::Late_Reply || transfer.kind == Event::Bulk_In;
}

/// Of the tester's transfers to which a sampled kind applies, as many as this are tried, or all of them if there are
/// fewer.
constexpr size_t Most_Sampled_Victims = 150;

/// Where the kind is tried: at each transfer to which it applies; or for a sampled kind, at each such transfer to an
/// instrument with a USB link of its own, and at a sample of the tester's, drawn with a seed made of the names of the
/// kind and of the call, so that every run tries the same.
std::vector<bool> Victims(const Fault_Kind& kind, const std::vector<Event>& transfers, std::string_view call,
                          const std::function<bool(const Event&)>& to_usb_instrument)
{
    std::vector<bool> victims(transfers.size());
    std::vector<size_t> applicable;
    for (size_t k = 0; k < transfers.size(); ++k) {
        if (!Applies(kind, transfers[k]))
            continue;
        if (kind.sampled && to_usb_instrument(transfers[k]))
            victims[k] = true;
        else
            applicable.push_back(k);
    }
    size_t count = applicable.size();
    if (kind.sampled && count > Most_Sampled_Victims) {
        uint32_t seed = 2166136261U; // FNV-1a
        for (const std::string_view text : {std::string_view(How(kind.fault)), call})
            for (const char letter : text)
                seed = (seed ^ static_cast<uint8_t>(letter)) * 16777619U;
        std::mt19937 draw(seed);
        for (size_t k = 0; k < Most_Sampled_Victims; ++k)
            std::swap(applicable[k], applicable[k + draw() % (applicable.size() - k)]);
        count = Most_Sampled_Victims;
    }
    for (size_t k = 0; k < count; ++k)
        victims[applicable[k]] = true;
    return victims;
}

/// "disturbed 12 failing for good, ...", for the log of the sweep.
std::string Count_Of(const std::vector<std::vector<bool>>& victims)
{
    std::string text = "disturbed";
    for (size_t k = 0; k < victims.size(); ++k)
        text += (k == 0 ? " " : ", ") + std::to_string(std::ranges::count(victims[k], true)) + " " +
                How(Fault_Kinds[k].fault);
    return text;
}

/// When the outputs are looked at. A listing, which comes before its selection, resets the USB instruments but the e31
/// fixture; a selection alone resets none of them.
enum class Moment { Call, Selection, Listing, Unload };

/// Each selection's refresh closes every relay of the field board onto its DAC at 0.0 V, as its last step; only the
/// unload opens them.
constexpr std::string_view Closed_By_Every_Selection = "relay ";

/// The instruments of a tester that has everything on its bus and beside it, so that each can be switched on.
struct Everything {
    sim::Field_Board* field = nullptr;
    sim::LCR_Meter* lcr = nullptr;
    sim::Signal_Generator* generator = nullptr;
    sim::Matrix_Board* matrix = nullptr;
    sim::Current_Source* source = nullptr;
    sim::External_200V_Amplifier* amplifier_200v = nullptr;
    sim::Amplifier_Board* bus_board = nullptr;
    sim::Amplifier_Board* port_board = nullptr;
    sim::Controller_Amplifier* internal = nullptr;
    sim::Mux_6643* mux_6643 = nullptr;
    sim::Mux_Q9315X* mux_q9315x = nullptr;
    sim::Chamber* chamber = nullptr;
    sim::E31_Fixture* e31 = nullptr;
    sim::ZELK_II* zelk = nullptr;
    sim::Thermal_Accessory* thermal = nullptr;
};

class Sweep : public Task_Test, public testing::WithParamInterface<Scenario> {
public:
    using Measurement_Test::New_Request;
    using Measurement_Test::Voltage;
    using Task_Test::CV;
    using Task_Test::Head_Change;
    using Task_Test::Measure;
    using Task_Test::Run;

    /// How the library reaches an instrument.
    enum class Reach {
        Tester, ///< by the tester's own requests
        Bus,    ///< through the tester's I2C tunnel, or its older amplifier port
        USB,    ///< by a USB link of its own, which a selection does not reset
    };

    /// A tester of the model with a 100 pF capacitor, and a drive path that a scenario may give amplifiers.
    void Fit_Model(const Model& model, const sim::Sample& sample = sim::Sample::Capacitor(100 * pF))
    {
        Plug_Model(model, sample);
        Watch(*sequencer, *tester, Reach::Tester);
        path = &tester->Fit<sim::Drive_Path>();
        path->Feed(*sequencer);
        paths_.emplace_back(path, tester);
    }

    /// The current full-size tester, for its accessory bus.
    sim::Tester& Fit_Bus_Tester()
    {
        tester = &Plug_Tester();
        return *tester;
    }

    /// From now on the sweep looks at the instrument's outputs whenever the library could have reached it.
    template <typename Instrument>
    Instrument& Watch(Instrument& instrument, const sim::Usb_Device& device, Reach reach)
    {
        Watched watched{.device = &device,
                        .live = [&instrument] { return instrument.Live_Outputs(); },
                        .over_bus = reach == Reach::Bus,
                        .kept_by_selection = reach == Reach::USB,
                        .kept_by_listing = reach == Reach::USB && std::is_same_v<Instrument, sim::E31_Fixture>};
        if constexpr (requires(const Event& event) { instrument.Identified_By(event); })
            watched.identified_by = [&instrument](const Event& event) { return instrument.Identified_By(event); };
        watched_.push_back(std::move(watched));
        return instrument;
    }

    template <typename Instrument>
    Instrument& On_Bus(uint8_t address)
    {
        return Watch(tester->bus.Attach<Instrument>(address), *tester, Reach::Bus);
    }

    template <typename Instrument>
    Instrument& On_USB()
    {
        Instrument& instrument = world.Plug<Instrument>();
        if constexpr (requires { instrument.Live_Outputs(); })
            Watch(instrument, instrument, Reach::USB);
        return instrument;
    }

    /// Gives the count.
    int32_t List_Testers()
    {
        for (size_t k = 0; k < std::size(entries_); ++k)
            entries_[k] = {.Name = names_[k], .Timing = &timing_, .Capabilities = &capabilities_};
        Tester_List list{.Entries = entries_};
        Get_Total_Tester_List(&list);
        return list.Count;
    }

    /// As a host does when it starts, or finds a tester again. Gives the count and the selected tester's family.
    Answer List_And_Select()
    {
        const int32_t count = List_Testers();
        Assign_Tester_Index(GetParam().reselected, 0);
        const Tester_Capability_Record* selected = What_Is_Tester_USD();
        return {.status = {count, selected != nullptr ? selected->Family : -1}};
    }

    /// As a new host finds the library after the last one crashed: loaded afresh, without an unload that reached
    /// anything.
    void Restart_Host()
    {
        for (const auto& device : world.devices)
            device->plugged_in = false;
        Unload();
        for (const auto& device : world.devices)
            device->plugged_in = true;
        Load();
    }

    [[nodiscard]] const sim::Sequencer& Sequencer() const { return *sequencer; }
    sim::Tester& Tester() { return *tester; }
    sim::World& World() { return world; }

    sim::Drive_Path* path = nullptr;
    Everything everything;

protected:
    void Run_Sweep();

private:
    struct Watched {
        const sim::Usb_Device* device;
        std::function<std::vector<sim::Live_Output>()> live;
        /// Whether an event is one by which the library finds the instrument, and without which it is to leave it be.
        std::function<bool(const Event&)> identified_by = nullptr;
        bool over_bus = false;
        bool kept_by_selection = false;
        bool kept_by_listing = false;
    };

    /// The call, with the checks that hold after every call however it was disturbed.
    Answer Call(const std::string& what, std::optional<std::pair<Fault_Kind, size_t>> disturbance = {});
    void Disturb(const Fault_Kind& kind, size_t victim);
    void Replug(Fault fault);
    void Expect_The_Next_Call_To_Work();
    /// After the call, and any second selection, both undisturbed.
    void Expect_What_The_Call_Leaves();
    void Select_Again(const std::string& what);
    /// Loads the library, selects, and leaves what the call leaves.
    void Arrange_For_Unload();
    void Sweep_Unload();

    [[nodiscard]] std::function<bool(const Event&)> To_USB_Instrument() const
    {
        return [this](const Event& event) {
            return std::ranges::any_of(watched_, [&](const Watched& watched) {
                return watched.kept_by_selection && watched.device == event.device;
            });
        };
    }
    [[nodiscard]] bool Reselects() const
    {
        return !GetParam().leaves_on.empty() || (path != nullptr && path->Has_Route_Switch());
    }
    [[nodiscard]] bool Tolerated(Moment moment, const Watched& watched, const std::string& output) const;
    /// The outputs that are live and should not be, by name.
    [[nodiscard]] std::vector<std::string> Left_Live(Moment moment) const;
    void Expect_At_Rest(Moment moment, const std::string& when);

    char names_[QMB_MAX_TESTERS][QMB_TEXT_SIZE]{};
    Tester_Timing_Record timing_{};
    Tester_Capability_Record capabilities_{};
    Tester_List_Entry entries_[QMB_MAX_TESTERS]{};

    /// Each part of each drive path is watched as an instrument of its own, once the scenario has fitted them.
    void Watch_Drive_Paths();

    std::vector<std::pair<const sim::Drive_Path*, const sim::Tester*>> paths_;
    std::vector<Watched> watched_;
    Answer undisturbed_;
    milliseconds undisturbed_time_{};
    /// The transfer that goes wrong, and from then on every transfer of its device with the same text, but for a
    /// glitch.
    std::optional<Event> stuck_;
    Fault fault_ = Fault::Fails_For_Good;
    /// The instruments that the library cannot find while the stuck transfer fails, by their place in `watched_`.
    std::set<size_t> out_of_reach_;
};

/// Far more than the retries and timeouts of the protocol add to a call, and far less than a wait without end.
constexpr milliseconds Time_Beyond_The_Undisturbed{120'000};
/// Of a call with more waits than these, Stop is pressed at that many spread over them.
constexpr long Most_Stops = 24;

bool Sweep::Tolerated(Moment moment, const Watched& watched, const std::string& output) const
{
    if (moment == Moment::Unload)
        return false;
    if (output.starts_with(Closed_By_Every_Selection))
        return true;
    // A selection resets what is on the bus, but no instrument with a USB link of its own; a listing resets those too.
    if ((moment == Moment::Selection && watched.kept_by_selection) ||
        (moment == Moment::Listing && watched.kept_by_listing))
        return true;
    return moment == Moment::Call &&
           std::ranges::any_of(GetParam().leaves_on, [&](const std::string& name) { return output.starts_with(name); });
}

std::vector<std::string> Sweep::Left_Live(Moment moment) const
{
    // A transfer that fails for good waives only the output that it would bring to rest: nothing else can.
    const bool waiving = stuck_ && fault_ == Fault::Fails_For_Good;
    std::vector<std::string> live;
    for (size_t k = 0; k < watched_.size(); ++k) {
        const Watched& watched = watched_[k];
        if (!watched.device->plugged_in || (waiving && out_of_reach_.contains(k)))
            continue;
        for (const sim::Live_Output& output : watched.live()) {
            const bool waived = waiving && (output.rested_by(*stuck_) || (output.found_by && output.found_by(*stuck_)));
            if (!Tolerated(moment, watched, output.what) && !waived)
                live.push_back(output.what);
        }
    }
    return live;
}

void Sweep::Expect_At_Rest(Moment moment, const std::string& when)
{
    EXPECT_THAT(Left_Live(moment), testing::IsEmpty()) << "live " << when;
}

Answer Sweep::Call(const std::string& what, std::optional<std::pair<Fault_Kind, size_t>> disturbance)
{
    SCOPED_TRACE(what);
    const Scenario& scenario = GetParam();
    if (scenario.before)
        scenario.before(*this);
    world.log.clear();
    if (disturbance)
        Disturb(disturbance->first, disturbance->second);
    const milliseconds started = world.now;
    Answer answer = scenario.call(*this);
    const milliseconds took = world.now - started;
    world.fails = nullptr;
    world.late = nullptr;
    EXPECT_LE(took, 3 * undisturbed_time_ + Time_Beyond_The_Undisturbed) << "the call takes too long";
    EXPECT_EQ(world.open_handles, 0) << "a device is left open";
    if (scenario.after)
        scenario.after(*this);
    Expect_At_Rest(Moment::Call, "after " + what);
    return answer;
}

void Sweep::Disturb(const Fault_Kind& kind, size_t victim)
{
    const Fault fault = fault_ = kind.fault;
    if (fault == Fault::Late_Reply)
        world.late = [](const Event&) { return true; };
    // A fault that passes spoils the transfers of its burst, whatever their device, and waives nothing.
    if (kind.failing > 0) {
        world.fails = [victim, failing = kind.failing, seen = size_t{0}](const Event& event) mutable {
            if ((event.kind & Event::USB) == 0)
                return false;
            const size_t place = seen++;
            return place >= victim && place < victim + failing;
        };
        return;
    }
    world.fails = [this, fault, victim, seen = size_t{0}](const Event& event) mutable {
        if ((event.kind & Event::USB) == 0)
            return false;
        if (stuck_)
            return event.device == stuck_->device && event.Text() == stuck_->Text();
        if (seen++ != victim)
            return false;
        stuck_ = event;
        for (size_t k = 0; k < watched_.size(); ++k) {
            const Watched& watched = watched_[k];
            // Without the status of its I2C transfers the library cannot tell what is on the bus; what it reaches by
            // the older amplifier port it still can.
            const bool blind = watched.over_bus && event.device == watched.device && event.kind == Event::Vendor_In &&
                               event.setup.request == 0x22;
            if (blind || (watched.identified_by && watched.identified_by(event)))
                out_of_reach_.insert(k);
        }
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
    world.late = nullptr;
    world.stop_window.updates_until_press = 0;
    stuck_.reset();
    out_of_reach_.clear();
    for (const auto& device : world.devices)
        device->plugged_in = true;
    // A device that was away is found again as a host finds it.
    if (fault == Fault::Unplugged && GetParam().selects) {
        List_And_Select();
        Expect_At_Rest(Moment::Listing, "after the listing and selection that find the device again");
    }
}

void Sweep::Select_Again(const std::string& what)
{
    Assign_Tester_Index(GetParam().reselected, 0);
    Expect_At_Rest(Moment::Selection, "after " + what);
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

void Sweep::Expect_What_The_Call_Leaves()
{
    for (const std::string& name : GetParam().leaves_on) {
        std::vector<std::string> live;
        for (const Watched& watched : watched_)
            for (const sim::Live_Output& output : watched.live())
                if (output.what.starts_with(name))
                    live.push_back(output.what);
        EXPECT_THAT(live, testing::Not(testing::IsEmpty())) << "the call does not leave on " << name;
    }
    if (Reselects())
        Select_Again("a second selection");
}

void Sweep::Arrange_For_Unload()
{
    const Scenario& scenario = GetParam();
    Load();
    if (scenario.selects)
        List_And_Select();
    // A call too long to disturb leaves nothing on, and is not made again.
    if (!scenario.disturbed)
        return;
    if (scenario.before)
        scenario.before(*this);
    scenario.call(*this);
    if (scenario.after)
        scenario.after(*this);
}

void Sweep::Sweep_Unload()
{
    SCOPED_TRACE("unloading");
    Unload();
    Arrange_For_Unload();
    world.log.clear();
    Unload();
    Expect_At_Rest(Moment::Unload, "after the undisturbed unload");
    std::vector<Event> transfers;
    std::ranges::copy_if(world.log, std::back_inserter(transfers),
                         [](const Event& event) { return (event.kind & Event::USB) != 0; });
    std::cout << GetParam().name << ": the unload makes " << transfers.size() << " transfers" << std::endl;

    std::vector<std::vector<bool>> victims;
    for (const Fault_Kind& kind : Fault_Kinds)
        victims.push_back(Victims(kind, transfers, GetParam().name + " unload", To_USB_Instrument()));
    std::cout << GetParam().name << ": the unload " << Count_Of(victims) << std::endl;
    for (size_t victim = 0; victim < transfers.size(); ++victim) {
        for (size_t k = 0; k < std::size(Fault_Kinds); ++k) {
            if (!victims[k][victim])
                continue;
            const std::string what = Describe(Fault_Kinds[k].fault, victim, transfers[victim]);
            SCOPED_TRACE(what);
            Arrange_For_Unload();
            Disturb(Fault_Kinds[k], victim);
            Unload();
            world.fails = nullptr;
            world.late = nullptr;
            Expect_At_Rest(Moment::Unload, "after the disturbed unload");
            stuck_.reset();
            out_of_reach_.clear();
            for (const auto& device : world.devices)
                device->plugged_in = true;
            if (HasFailure())
                return;
        }
    }
}

void Sweep::Watch_Drive_Paths()
{
    for (const auto& [drive_path, on_tester] : paths_)
        for (const sim::Drive_Path::Watched_Part& part : drive_path->Watched_Parts())
            watched_.push_back({.device = on_tester,
                                .live = part.live,
                                .identified_by = part.identified_by,
                                .over_bus = part.over_bus});
}

void Sweep::Run_Sweep()
{
    const Scenario& scenario = GetParam();
    Start_Afresh();
    scenario.fit(*this);
    Watch_Drive_Paths();
    Load();
    if (scenario.selects) {
        List_And_Select();
        Expect_At_Rest(Moment::Listing, "after the first listing and selection");
    }

    // The first call may leave what the next starts from: an amplification level, a range, a clock.
    world.log.clear();
    if (scenario.before)
        scenario.before(*this);
    const milliseconds started = world.now;
    const Answer first = scenario.call(*this);
    undisturbed_time_ = world.now - started;
    if (scenario.after)
        scenario.after(*this);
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
    Expect_What_The_Call_Leaves();
    if (HasFailure())
        return;

    // A victim beyond the end of a call that ended early goes by unseen.
    std::vector<std::vector<bool>> victims;
    for (const Fault_Kind& kind : Fault_Kinds)
        victims.push_back(Victims(kind, transfers, scenario.name, To_USB_Instrument()));
    if (scenario.disturbed)
        std::cout << scenario.name << ": the call " << Count_Of(victims) << std::endl;
    for (size_t victim = 0; scenario.disturbed && victim < transfers.size(); ++victim) {
        for (size_t k = 0; k < std::size(Fault_Kinds); ++k) {
            if (!victims[k][victim])
                continue;
            const Fault fault = Fault_Kinds[k].fault;
            const std::string what = Describe(Fault_Kinds[k].fault, victim, transfers[victim]);
            SCOPED_TRACE(what);
            world.log.clear();
            const Answer answer = Call("the disturbed call", std::pair{Fault_Kinds[k], victim});
            if (scenario.reports && answer.status == undisturbed_.status) {
                EXPECT_EQ(answer.data, undisturbed_.data) << "a failure passes for valid data";
            }
            Replug(fault);
            // A release that failed is tried again by the next selection.
            if (Reselects() && fault != Fault::Unplugged)
                Select_Again("the selection after the disturbed call");
            // A fault that passed, which the call took in its stride, leaves nothing for the next call to show.
            if (Fault_Kinds[k].failing == 0 || answer != undisturbed_)
                Expect_The_Next_Call_To_Work();
            if (HasFailure())
                return;
        }
    }

    const long stops = scenario.disturbed ? std::min(waits, Most_Stops) : 0;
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

    Sweep_Unload();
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

void Cancel_Output(Sweep&)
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

    // Outputs that the host leaves running, for the next selection or the unload to end.
    scenarios.push_back({.name = "M21_dc_bias_left_running",
                         .fit = [](Sweep& sweep) { sweep.Fit_Model(*Formats[8]); },
                         .call = [](Sweep& sweep) { return DC_Bias(sweep); },
                         .leaves_on = {"the tester's drive"},
                         .before = Cancel_Output});
    scenarios.push_back({.name = "M21_waveform_left_running",
                         .fit = [](Sweep& sweep) { sweep.Fit_Model(*Formats[8]); },
                         .call = Waveform,
                         .leaves_on = {"the tester's drive"},
                         .before = Cancel_Output});
    scenarios.push_back({.name = "through_a_board_dc_bias_left_running",
                         .fit =
                             [](Sweep& sweep) {
                                 sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
                                 sweep.path->Add<sim::Amplifier_Board>();
                             },
                         .call = [](Sweep& sweep) { return DC_Bias(sweep, Externally); },
                         .leaves_on = {"the tester's drive", "route 1 of the type-2300 board"},
                         .before = Cancel_Output});
    // A board whose type is not among those that a selection idles by the protocol's own list.
    scenarios.push_back({.name = "through_a_type_2500_board_hysteresis",
                         .fit =
                             [](Sweep& sweep) {
                                 sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
                                 sweep.path->Add<sim::Amplifier_Board>(2500);
                             },
                         .call = [](Sweep&) { return Measured(Task_Kind::Hysteresis, Externally); }});
    // Route 3 of the board on the older amplifier port, which is channel 2 of a tester whose bus has the other.
    scenarios.push_back({.name = "route_control_on_channel_2",
                         .fit =
                             [](Sweep& sweep) {
                                 sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
                                 sweep.path->Add<sim::Amplifier_Board>(2300);
                                 sweep.path->Add<sim::Amplifier_Board>(2300, sim::Amplifier_Rating{},
                                                                       sim::Board_Link::Port);
                             },
                         .call =
                             [](Sweep&) {
                                 Tester_Request_Block block{.Amplification_Level = 1, .HV_Channel = 2};
                                 External_Tester_IO_Control(Tester_IOCTL_Amplifier_Route_Control, &block);
                                 return Answer{.status = {block.Error_Code}};
                             },
                         .leaves_on = {"route 3 of the type-2300 board"}});
    // A tester whose task never ends, with the stop window off: the library gives it up with 17 and aborts the task.
    scenarios.push_back({.name = "a_tester_that_stays_busy_without_the_stop_window",
                         .fit =
                             [](Sweep& sweep) {
                                 sweep.Fit_Model(Full_Size);
                                 // An hour is far beyond any bound on the wait; a library that waits so long fails.
                                 sweep.Tester().on_in[0x14] = [&sweep](sim::Setup_Packet, size_t) {
                                     const auto& runs = sweep.Sequencer().runs;
                                     const bool busy =
                                         !runs.empty() && sweep.World().Seconds() < runs.back().started + 3600;
                                     return sim::Reply{{busy}};
                                 };
                             },
                         .call =
                             [](Sweep&) {
                                 Set_Stop(0);
                                 Answer answer = Measured(Task_Kind::Hysteresis);
                                 answer.status.front() -= 17;
                                 return answer;
                             }});
    return scenarios;
}

// ---- Listing and selection

// ---- Listing and selection

/// A full-size tester with every instrument on its bus and beside it, and a board of type 2300 on its older amplifier
/// port (channel 2). On the bus, either the external 200 V amplifier or a board of type 2300 (channel 1), which share
/// the bus address 0xAA, and with the 200 V amplifier an internal amplifier that has a task mode.
void Fit_Everything(Sweep& sweep, bool bus_board)
{
    sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
    Everything& all = sweep.everything;
    if (bus_board) {
        all.bus_board = &sweep.path->Add<sim::Amplifier_Board>(2300);
    } else {
        all.amplifier_200v = &sweep.path->Add<sim::External_200V_Amplifier>();
        all.internal = &sweep.path->Add<sim::Controller_Amplifier>(sim::Controller_Amplifier::Task_Mode_500V);
    }
    all.port_board = &sweep.path->Add<sim::Amplifier_Board>(2300, sim::Amplifier_Rating{}, sim::Board_Link::Port);

    sim::Tester& tester = sweep.Tester();
    all.field = &sweep.Watch(tester.Fit<sim::Field_Board>(), tester, Sweep::Reach::Bus);
    all.lcr = &sweep.On_Bus<sim::LCR_Meter>(sim::LCR_Meter::Address);
    all.generator = &sweep.On_Bus<sim::Signal_Generator>(sim::Signal_Generator::Address);
    all.matrix = &sweep.On_Bus<sim::Matrix_Board>(sim::Matrix_Board::Address);
    all.source = &sweep.On_Bus<sim::Current_Source>(sim::Current_Source::Address);
    tester.bus.Attach<sim::KLNS_Selector>(sim::KLNS_Selector::Address);
    tester.bus.Attach<sim::IO_Expander>(0x40);
    tester.bus.Attach<sim::I2C_EEPROM>(0xA6);
    tester.bus.Attach<sim::IO_Expander>(0x42);
    tester.bus.Attach<sim::I2C_EEPROM>(0xA8);

    all.mux_6643 = &sweep.On_USB<sim::Mux_6643>();
    all.mux_q9315x = &sweep.On_USB<sim::Mux_Q9315X>();
    all.chamber = &sweep.On_USB<sim::Chamber>();
    all.e31 = &sweep.On_USB<sim::E31_Fixture>();
    all.zelk = &sweep.On_USB<sim::ZELK_II>();
    all.thermal = &sweep.On_USB<sim::Thermal_Accessory>();
}

/// As a host leaves them that crashed with everything on, straight in the instruments, for a new host.
void Leave_Everything_On(Sweep& sweep)
{
    sweep.Restart_Host();
    Everything& all = sweep.everything;
    all.field->volts[3] = 2.5;
    all.field->Close_Relay(3);
    all.lcr->dac_codes[{0x1E, 24}] = 1500;
    all.lcr->dac_codes[{0x1E, 25}] = 750;
    all.lcr->relays = 0xF1;
    all.lcr->registers[0x80] = 0x20; // in the middle of a pass
    all.generator->dac_codes[{0x1E, 24}] = 1500;
    all.generator->switches[0xC1] = 0;
    all.matrix->dac_codes[{0x1E, 24}] = 1250;
    all.matrix->last_arguments[0xC0] = {5, 0};
    all.source->Set_Drives(false, true);
    all.source->dac_codes[{0xC4, 24}] = 12000;
    if (all.amplifier_200v != nullptr) {
        all.amplifier_200v->expander.output = 0x7D;
        all.amplifier_200v->expander.inputs = 0x40;
    }
    if (all.internal != nullptr)
        all.internal->in_task = true;
    if (all.bus_board != nullptr) {
        all.bus_board->output = 0x05; // route 1
        all.bus_board->output_pins_as_inputs = 0;
    }
    all.port_board->output = 0x0F; // route 3
    all.mux_6643->relays_a = 0x12;
    all.mux_q9315x->relays = 0x1234;
    all.chamber->set_point_counts = (30 + 273) * 4;
    all.chamber->probe_position = sim::Stage::Probe_Travel - 200;
    all.zelk->set_point_counts = 30 * 4;
    all.thermal->heater_enabled = true;
}

/// A board on the bus whose route 1 a host left closed when it crashed.
Scenario After_A_Crash_With_A_Route_Closed(int32_t type, uint8_t route_1)
{
    return {.name = "listing_after_a_crash_with_a_type_" + std::to_string(type) + "_route_closed",
            .fit =
                [type](Sweep& sweep) {
                    sweep.Fit_Model(Full_Size);
                    sweep.everything.bus_board = &sweep.path->Add<sim::Amplifier_Board>(type);
                },
            .call = [](Sweep& sweep) { return sweep.List_And_Select(); },
            .before =
                [route_1](Sweep& sweep) {
                    sweep.Restart_Host();
                    sweep.everything.bus_board->output = route_1;
                    sweep.everything.bus_board->output_pins_as_inputs = 0;
                },
            .reports = false,
            .selects = false};
}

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
            {.name = "listing_with_everything_left_on",
             .fit = [](Sweep& sweep) { Fit_Everything(sweep, false); },
             .call = [](Sweep& sweep) { return sweep.List_And_Select(); },
             .before = Leave_Everything_On,
             .reports = false,
             .selects = false},
            After_A_Crash_With_A_Route_Closed(2300, 0x05),
            After_A_Crash_With_A_Route_Closed(2500, 0x01),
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
Scenario On_The_Bus(std::string name, std::function<Answer()> call, std::vector<std::string> leaves_on = {})
{
    return {.name = std::move(name),
            .fit =
                [](Sweep& sweep) {
                    sim::Tester& tester = sweep.Fit_Bus_Tester();
                    if constexpr (requires { Part::Address; }) {
                        if constexpr (requires(const Part& part) { part.Live_Outputs(); })
                            sweep.On_Bus<Part>(Part::Address);
                        else
                            tester.bus.Attach<Part>(Part::Address);
                    } else {
                        sweep.Watch(tester.Fit<Part>(), tester, Sweep::Reach::Bus);
                    }
                },
            .call = [call = std::move(call)](Sweep&) { return call(); },
            .leaves_on = std::move(leaves_on)};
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
Scenario On_USB(std::string name, std::function<Answer()> call, std::vector<std::string> leaves_on = {})
{
    return {.name = std::move(name),
            .fit =
                [](Sweep& sweep) {
                    sweep.Fit_Bus_Tester();
                    sweep.On_USB<Device>();
                },
            .call = [call = std::move(call)](Sweep&) { return call(); },
            .leaves_on = std::move(leaves_on)};
}

/// A chamber or fixture whose motor never ends its move while the call runs, so that the move reaches its busy-poll
/// bound. Each call has tens of thousands of polls, too many to disturb each.
template <typename Stage>
Scenario Endless_Move(std::string name, std::function<Answer()> call)
{
    const auto moves_for = [](int polls) {
        return [polls](Sweep& sweep) {
            for (const auto& device : sweep.World().devices)
                if (auto* stage = dynamic_cast<Stage*>(device.get()))
                    stage->polls_per_move = polls;
        };
    };
    return {.name = std::move(name),
            .fit =
                [](Sweep& sweep) {
                    sweep.Fit_Bus_Tester();
                    sweep.On_USB<Stage>();
                },
            .call = [call = std::move(call)](Sweep&) { return call(); },
            .after = moves_for(1),
            .before = moves_for(1'000'000'000),
            .reports = false,
            .disturbed = false};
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
                                     },
                                     {"DAC 3 of the field board"}),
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
        On_The_Bus<sim::LCR_Meter>("lcr_meter_outputs",
                                   [] {
                                       KVT_5521_LCR_Record& record = *Get_KVT_5521_LCR();
                                       record.Vout1_Volts = 1.5;
                                       record.Command = KVT_5521_Set_Vout1;
                                       const int32_t vout1 = KVT_5521_LCR();
                                       record.Vout2_Volts = -0.75;
                                       record.Command = KVT_5521_Set_Vout2;
                                       const int32_t vout2 = KVT_5521_LCR();
                                       record.Command = KVT_5521_Set_Switch_C7;
                                       const int32_t c7 = KVT_5521_LCR();
                                       return Answer{.status = {vout1, vout2, c7}};
                                   },
                                   {"Vout1 of the LCR meter", "Vout2 of the LCR meter"}),
        On_The_Bus<sim::Signal_Generator>("signal_generator",
                                          [] {
                                              double volts = 0;
                                              double hertz = 0;
                                              const int32_t set = KVT_5532_Set_Vout1_Volts(1.5);
                                              const int32_t read = KVT_5532_Read_ADC(&volts);
                                              const int32_t count = KVT_5532_Read_Frequency_Counter(&hertz);
                                              return Answer{.status = {set, read, count}}.Add(volts).Add(hertz);
                                          },
                                          {"Vout1 of the signal generator"}),
        On_The_Bus<sim::Matrix_Board>("matrix_board",
                                      [] {
                                          KVT_8876_Matrix_Board_Record copy{};
                                          const int32_t dac = KVT_8876_Set_DacA_Volts(1.25);
                                          const int32_t relays = KVT_8876_Set_INx_OUTx_Relays(0x5);
                                          const int32_t status = KVT_8876_Read_Status(&copy);
                                          return Answer{.status = {dac, relays, status}}.Add(copy);
                                      },
                                      {"DAC A of the matrix board", "the IN/OUT relays of the matrix board"}),
        On_The_Bus<sim::Current_Source>("current_source",
                                        [] {
                                            KVT_Current_Source_Record& record = *Get_KVT_Current_Source();
                                            const int32_t connect = KVT_Current_Source_Connect_External_Drive(1);
                                            record.Command = KVT_CS_Read_Status;
                                            const int32_t status = KVT_Current_Source();
                                            return Answer{.status = {connect, status}}.Add(record);
                                        },
                                        {"the external drive of the current source"}),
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
        On_The_Bus<sim::External_200V_Amplifier>("external_200_v_amplifier_left_on",
                                                 [] { return Answer{.status = {Set_External_200_V_Gain(100) != 1}}; },
                                                 {"the external 200 V amplifier"}),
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
                              },
                              {"the relays of the 6643 multiplexer"}),
        On_USB<sim::Mux_Q9315X>("mux_q9315x",
                                [] {
                                    KVT_Q9315X_Mux_Record mux{.Command = KVT_MUX_SET_RELAYS, .Relays = 0x1234};
                                    const int32_t set = KVT_Q9315X_Mux(&mux);
                                    mux.Command = KVT_MUX_READ_STATUS;
                                    const int32_t read = KVT_Q9315X_Mux(&mux);
                                    return Answer{.status = {set, read}}.Add(mux);
                                },
                                {"the relays of the Q9315X multiplexer"}),
        On_USB<sim::Chamber>("chamber",
                             [] {
                                 Thermex_77TX_HXU_Record copy{};
                                 const int32_t set = Thermex_77TX_Set_Temperature(30);
                                 const int32_t read = Thermex_77TX_Read_Status(&copy);
                                 const int32_t off = Thermex_77TX_Heater_Off();
                                 return Answer{.status = {set, read, off}}.Add(copy);
                             }),
        On_USB<sim::Chamber>("chamber_heating_with_its_probe_out",
                             [] {
                                 const int32_t set = Thermex_77TX_Set_Temperature(30);
                                 const int32_t out = Thermex_77TX_Motor_Extend();
                                 return Answer{.status = {set, out}};
                             },
                             {"the chamber's heater", "the chamber's probe"}),
        Endless_Move<sim::Chamber>("chamber_move_at_its_bound",
                                   [] { return Answer{.status = {Thermex_77TX_Motor_Move(100, 0, 0)}}; }),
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
        Endless_Move<sim::E31_Fixture>("e31_move_at_its_bound",
                                       [] {
                                           Get_KVT_7786_TF()->Present = 1;
                                           Get_KVT_7786_TF()->IO.Initialised = 1;
                                           return Answer{.status = {KVT_7786_Motor_Move(100, 0, 0)}};
                                       }),
        On_USB<sim::ZELK_II>("zelk_ii",
                             [] {
                                 ZELK_II_Record copy{};
                                 const int32_t set = ZELK_II_Set_Temperature(25);
                                 const int32_t read = ZELK_II_Read_Status(&copy);
                                 return Answer{.status = {set, read}}.Add(copy);
                             },
                             {"the ZELK II's heater"}),
    };
}

// ---- Everything switched on through the library, for the next selection and the unload

/// A bias through the board on channel 1, Vout1 of the LCR meter and DAC 3 of the field board.
Answer Routed_Bias_And_Bus_Outputs(Sweep& sweep)
{
    Answer answer = DC_Bias(sweep, Externally);
    KVT_5521_LCR_Record& lcr = *Get_KVT_5521_LCR();
    lcr.Vout1_Volts = 1.5;
    lcr.Command = KVT_5521_Set_Vout1;
    answer.status.push_back(KVT_5521_LCR());
    answer.status.push_back(Set_Voltage_on_I2C_DAC(2.5, 3) != 1);
    return answer;
}

Scenario Everything_Switched_On()
{
    return {.name = "everything_switched_on",
            .fit = [](Sweep& sweep) { Fit_Everything(sweep, true); },
            .call =
                [](Sweep& sweep) {
                    Answer answer = Routed_Bias_And_Bus_Outputs(sweep);
                    answer.status.push_back(KVT_5532_Set_Vout1_Volts(1.5));
                    answer.status.push_back(KVT_8876_Set_DacA_Volts(1.25));
                    answer.status.push_back(KVT_Current_Source_Connect_External_Drive(1));
                    answer.status.push_back(Thermex_77TX_Set_Temperature(30));
                    answer.status.push_back(ZELK_II_Set_Temperature(25));
                    return answer;
                },
            .leaves_on = {"the tester's drive", "route 1 of the type-2300 board", "Vout1 of the LCR meter",
                          "DAC 3 of the field board", "Vout1 of the signal generator", "DAC A of the matrix board",
                          "the external drive of the current source", "the chamber's heater", "the ZELK II's heater"},
            .before = Cancel_Output};
}

// ---- Two testers: what the library switched on at one while the host works on the other

std::vector<Scenario> Two_Testers()
{
    // The second tester has a board on its bus and instruments beside it; the first is plain.
    const auto fit_two = [](Sweep& sweep) {
        sweep.Fit_Model(*Formats[0]);
        sweep.Fit_Model(Full_Size, sim::Sample::Capacitor(pF));
        Everything& all = sweep.everything;
        all.bus_board = &sweep.path->Add<sim::Amplifier_Board>(2300);
        all.field = &sweep.Watch(sweep.Tester().Fit<sim::Field_Board>(), sweep.Tester(), Sweep::Reach::Bus);
        all.lcr = &sweep.On_Bus<sim::LCR_Meter>(sim::LCR_Meter::Address);
    };
    return {{.name = "two_testers_with_an_output_a_route_and_the_bus_live_on_the_other",
             .fit = fit_two,
             .call =
                 [](Sweep& sweep) {
                     Assign_Tester_Index(1, 0);
                     Answer answer = Routed_Bias_And_Bus_Outputs(sweep);
                     // The output ends when the host turns to the other tester; the bus stays as it is.
                     Assign_Tester_Index(0, 0);
                     answer.status.push_back(sweep.Sequencer().Running());
                     return answer;
                 },
             .leaves_on = {"Vout1 of the LCR meter", "DAC 3 of the field board"},
             .reselected = 1},
            {.name = "a_listing_that_numbers_the_testers_afresh_while_an_output_plays",
             .fit = fit_two,
             .call =
                 [](Sweep& sweep) {
                     // The first tester leaves: the second, which plays, is listed first.
                     sim::Usb_Device& first = *sweep.World().devices.front();
                     first.plugged_in = false;
                     const int32_t count = sweep.List_Testers();
                     first.plugged_in = true;
                     const int32_t selected = Get_Tester_Index();
                     const int32_t cancelled = Cancel_LRN_Waveform_or_Bias();
                     return Answer{.status = {count - 1, selected, cancelled - 1, sweep.Sequencer().Running()}};
                 },
             .before =
                 [](Sweep& sweep) {
                     sweep.List_Testers();
                     Assign_Tester_Index(1, 0);
                     DC_Bias(sweep, Externally);
                 }}};
}

std::vector<Scenario> Every_Scenario()
{
    std::vector<Scenario> scenarios = Selections();
    for (auto&& more : {Measurements(), Instruments(), std::vector{Everything_Switched_On()}, Two_Testers()})
        scenarios.insert(scenarios.end(), more.begin(), more.end());
    return scenarios;
}

INSTANTIATE_TEST_SUITE_P(, Sweep, testing::ValuesIn(Every_Scenario()),
                         [](const testing::TestParamInfo<Scenario>& row) { return row.param.name; });

} // namespace
} // namespace qmb::test
