#include "simulator/tester/sequencer.h"

#include <algorithm>
#include <cmath>

#include "simulator/core/world.h"

namespace sim {
namespace {

/// The amplifiers of the sense path go this far, which is a little further than the converters read.
constexpr double Rail_Volts = 12;

int Counts_Of(double volts, double volts_per_count, int bits)
{
    const double limit = std::ldexp(1, bits - 1);
    return static_cast<int>(std::clamp(std::round(volts / volts_per_count), -limit, limit - 1));
}

} // namespace

Sequencer::Sequencer(Tester& tester, const Sample& connected_sample)
    : hardware(Hardware_Of(tester.product_id, tester.device_version)), sample(connected_sample),
      memory_(tester, hardware), resting_word_(hardware.drive.Zero_Code())
{
    tester_ = &tester;
    const auto on_command = [&](uint8_t request, std::function<void(Setup_Packet)> act) {
        tester.on_out[request] = [act = std::move(act)](Setup_Packet setup, const Bytes&) {
            act(setup);
            return true;
        };
    };
    tester.on_out[0x10] = [this](Setup_Packet setup, const Bytes& block) {
        if (setup.index == 0)
            stream_.clear();
        stream_.insert(stream_.end(), block.begin(), block.end());
        return true;
    };
    tester.on_out[0x13] = [this](Setup_Packet, const Bytes&) { return Start(); };
    tester.on_in[0x14] = [this](Setup_Packet, size_t) { return Bytes{Running()}; };
    on_command(0x1A, [this](Setup_Packet) { Abort(); });
    on_command(0xC2, [this](Setup_Packet) {
        Abort();
        resting_word_ = hardware.drive.Zero_Code();
    });
    on_command(0xC7, [this](Setup_Packet setup) {
        Write_Drive_Directly(hardware.Is_Mirrored() ? Mirror_Bytes(setup.index) : setup.index);
    });
    on_command(0xD2, [this](Setup_Packet setup) {
        compensation_[setup.value != 0].first = hardware.first_compensation.dac.Signed(setup.index);
    });
    on_command(0xD3, [this](Setup_Packet setup) {
        compensation_[setup.value != 0].second = hardware.second_compensation.dac.Signed(setup.index);
    });
}

bool Sequencer::Running() const
{
    return !aborted_ && !runs.empty() && (runs.back().task.Is_Output() || The_World().Seconds() < memory_.locked_until);
}

std::vector<Live_Output> Sequencer::Live_Outputs() const
{
    const bool running = Running();
    const double volts = hardware.drive.Volts(hardware.drive.Signed(Present_Word()));
    if (!running && volts == 0)
        return {};
    const auto rested_by = [this](const Event& event) {
        if (event.kind != Event::Vendor_Out || event.device != tester_)
            return false;
        const uint32_t word = hardware.Is_Mirrored() ? Mirror_Bytes(event.setup.index) : event.setup.index;
        return event.setup.request == 0xC2 || (event.setup.request == 0xC7 && hardware.drive.Signed(word) == 0);
    };
    return {{.what = running ? "the tester's drive, playing" : "the tester's drive at " + Volts_Text(volts),
             .rested_by = rested_by}};
}

double Sequencer::Drive_Volts() const
{
    return Volts_Of(Present_Word());
}

double Sequencer::Volts_Per_Code() const
{
    return hardware.drive.Volts(1);
}

double Sequencer::Drive_Volts_Per_Count() const
{
    return std::ldexp(hardware.drive_monitor_volts, 1 - hardware.adc_bits);
}

double Sequencer::Volts_Per_Count() const
{
    return std::ldexp(hardware.adc_volts, 1 - hardware.adc_bits);
}

double Sequencer::Residual_Drift_Amperes() const
{
    const Compensation_Codes& codes = compensation_[!runs.empty() && runs.back().path.fast];
    return drift_amperes - hardware.first_compensation.Amperes(codes.first) -
           hardware.second_compensation.Amperes(codes.second);
}

double Sequencer::Volts_Of(uint32_t word) const
{
    return hardware.drive.Volts(hardware.drive.Signed(word)) + ramp_offset_volts;
}

uint32_t Sequencer::Present_Word() const
{
    if (!Running())
        return resting_word_;
    const Run& run = runs.back();
    double elapsed = The_World().Seconds() - run.started;
    if (run.task.Is_Output() && run.seconds > 0)
        elapsed = std::fmod(elapsed, run.seconds);
    for (const Segment& segment : run.task.segments) {
        if (segment.lead_word && elapsed < segment.delay_seconds)
            return *segment.lead_word;
        elapsed -= segment.delay_seconds;
        const double length = static_cast<double>(segment.words.size()) * segment.seconds_per_word;
        if (elapsed < length)
            return segment
                .words[std::min(static_cast<size_t>(elapsed / segment.seconds_per_word), segment.words.size() - 1)];
        elapsed -= length;
    }
    return resting_word_;
}

void Sequencer::Abort()
{
    resting_word_ = Present_Word(); // The DAC keeps whatever it was given last.
    aborted_ = true;
    memory_.locked_until = 0;
}

bool Sequencer::Start()
{
    std::optional<Task> task = Parse_Task(hardware, stream_);
    if (!task) {
        ++malformed_tasks;
        return false;
    }
    if (before_task)
        before_task(*task);

    const Sense_Path path = Switch_Sense_Path(hardware, *task);
    Run& run = runs.emplace_back(Run{.task = std::move(*task), .path = path, .started = The_World().Seconds()});
    const double gain = std::abs(path.Current_Gain()) * return_gain();
    run.coulombs_per_count = Volts_Per_Count() * path.farads / gain;
    run.amperes_per_count = Volts_Per_Count() / (hardware.reset_ohms * return_gain() * path.Current_Gain());
    Play(run);
    aborted_ = false;
    memory_.locked_until = run.task.Is_Output() ? 0 : run.started + run.seconds;
    return true;
}

void Sequencer::Play(Run& run)
{
    memory_.Clear(run.task.entry_count);
    memory_.status = forced_status;
    for (const Segment& segment : run.task.segments) {
        if (segment.lead_word) {
            Step(*segment.lead_word, segment.delay_seconds, run);
            memory_.Skip(2);
        }
        const std::vector<Conversion> conversions = Play_Segment(segment, run);
        if (segment.measured)
            Store(segment, conversions);
        else
            memory_.Skip(conversions.size());
    }
}

std::vector<Conversion> Sequencer::Play_Segment(const Segment& segment, Run& run)
{
    std::vector<Conversion> conversions;
    std::vector<double>& drive_volts = run.drive_volts.emplace_back();
    for (const uint32_t word : segment.words) {
        conversions.push_back(Step(word, segment.seconds_per_word, run));
        drive_volts.push_back(Volts_Of(word));
    }
    return conversions;
}

Conversion Sequencer::Step(uint32_t word, double seconds, Run& run)
{
    resting_word_ = word;
    const double drive_volts = Volts_Of(word);
    const double charge = sample.Apply(amplifier(drive_volts), seconds);
    run.seconds += seconds;
    run.peak_sample_volts = std::max(run.peak_sample_volts, std::abs(sample.volts));

    const bool open = (word & hardware.Integrator_Bit()) != 0;
    const double gathered = charge * return_gain() * run.path.Current_Gain() + Residual_Drift_Amperes() * seconds;
    integrator_volts_ = open ? integrator_volts_ + gathered / run.path.farads : 0;
    integrator_volts_ = std::clamp(integrator_volts_, -Rail_Volts, Rail_Volts);

    const Moment moment{run.seconds, sample.volts, seconds > 0 ? charge / seconds : 0};
    return Convert(drive_volts, open ? integrator_volts_ : Closed_Integrator_Volts(run.path), moment, run.path);
}

// Closed, the integrator has a resistor across it, and shows the steady current.
double Sequencer::Closed_Integrator_Volts(const Sense_Path& path) const
{
    return sample.Steady_Current() * return_gain() * path.Current_Gain() * hardware.reset_ohms;
}

Conversion Sequencer::Convert(double drive_volts, double sense_volts, const Moment& moment, const Sense_Path& path)
{
    memory_.status |= Overvoltage_Flags(sense_volts, path);
    const auto counts = [&](double volts) { return Counts_Of(volts, Volts_Per_Count(), hardware.adc_bits); };
    const auto input = [&](const auto& source) { return source ? counts(source(moment)) : 0; };
    return {.sense = counts(sense_volts),
            .drive = Counts_Of(drive_volts, Drive_Volts_Per_Count(), hardware.adc_bits),
            .hv_monitor = input(hv_monitor),
            .sensor_1 = input(sensor_1),
            .sensor_2 = input(sensor_2)};
}

uint8_t Sequencer::Overvoltage_Flags(double sense_volts, const Sense_Path& path) const
{
    const bool at_rail = std::abs(sense_volts) >= Rail_Volts;
    if (hardware.family == Family::F45)
        return !at_rail || !path.through_tia ? 0 : sense_volts > 0 ? 0x40 : 0x80;
    if (!hardware.Is_Full_Size() && hardware.family != Family::F90)
        return 0;
    const bool tia_at_rail =
        path.through_tia && std::abs(sample.Steady_Current() * return_gain() * path.tia_ohms) >= Rail_Volts;
    return (at_rail ? 0x04 : 0) | (tia_at_rail ? 0x01 : 0);
}

// Words that come faster than a conversion takes find their record three entries late on families 100 to 103.
void Sequencer::Store(const Segment& segment, const std::vector<Conversion>& conversions)
{
    const bool late = hardware.Is_Full_Size() && hardware.family != Family::F48 && segment.seconds_per_word < 490e-9;
    const size_t lag = late ? 3 : 0;
    for (size_t k = 0; k < conversions.size(); ++k)
        memory_.Store(k >= lag ? conversions[k - lag] : Conversion{});
}

// It also converts every input once. A running task has the DAC back at its next point.
void Sequencer::Write_Drive_Directly(uint32_t word)
{
    resting_word_ = word;
    sample.Apply(Sample_Volts(), 0);
    const Sense_Path path = runs.empty() ? Sense_Path{} : runs.back().path;
    memory_.status = forced_status;
    memory_.Store_Direct(
        Convert(Drive_Volts(), Closed_Integrator_Volts(path), {0, sample.volts, sample.Steady_Current()}, path));
}

} // namespace sim
