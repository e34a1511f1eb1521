// The measuring half of a tester: it runs the downloaded task against a sample and keeps the conversions.
#pragma once

#include <functional>
#include <vector>

#include "simulator/core/outputs.h"
#include "simulator/tester/hardware.h"
#include "simulator/tester/record_memory.h"
#include "simulator/tester/sample.h"
#include "simulator/tester/sense_path.h"
#include "simulator/tester/task_stream.h"
#include "simulator/tester/tester.h"

namespace sim {

/// A task that the sequencer has started.
struct Run {
    Task task;
    Sense_Path path;
    double started = 0; ///< On the world's clock, in seconds.
    double seconds = 0; ///< An output's are those of one turn.
    /// The tester's drive, before any amplifier, at each point of each segment.
    std::vector<std::vector<double>> drive_volts;
    /// The largest magnitude of the voltage at the sample.
    double peak_sample_volts = 0;
    /// The sample's charge that one count of a result's Charge stands for.
    double coulombs_per_count = 0;
    /// The same for its steady current, in the readings taken with the integrator closed.
    double amperes_per_count = 0;
};

/// What an auxiliary input can depend on, at the end of a point.
struct Moment {
    double seconds = 0; ///< Since the task started.
    double sample_volts = 0;
    double sample_amperes = 0; ///< The mean over the point.
};

class Sequencer {
public:
    /// Fit it with tester.Fit<Sequencer>(sample). It answers on the bulk pipe too, if the tester is given one.
    explicit Sequencer(Tester& tester, const Sample& connected_sample = {});

    /// A task is being played, or an output, which only an abort, a reset or another task ends.
    [[nodiscard]] bool Running() const;
    /// The tester's drive just now, and what the amplifier makes of it.
    [[nodiscard]] double Drive_Volts() const;
    [[nodiscard]] double Sample_Volts() const { return amplifier(Drive_Volts()); }

    /// The drive at rest plays nothing and stands at 0 V; a reset of the tester, or 0 V written to it, brings it there.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

    /// One step of the drive DAC, negative where the drive inverts; and one count of the drive's read-back.
    [[nodiscard]] double Volts_Per_Code() const;
    [[nodiscard]] double Drive_Volts_Per_Count() const;
    /// One count of the sense converter, the amplifier's monitor and the auxiliary inputs.
    [[nodiscard]] double Volts_Per_Count() const;
    /// What is left of the drift with the compensation DACs as they stand, for the front end of the last task.
    [[nodiscard]] double Residual_Drift_Amperes() const;

    Hardware hardware;
    Sample sample;
    /// Flows into the integrator, until the compensation DACs cancel it.
    double drift_amperes = 0;
    /// Added to the drive.
    double ramp_offset_volts = 0;
    /// ORed into the overvoltage flags of every task.
    uint8_t forced_status = 0;

    /// From the tester's drive to the sample.
    std::function<double(double drive_volts)> amplifier = [](double volts) { return volts; };
    /// The share of the sample's current that an amplifier's interface lets through to the tester.
    std::function<double()> return_gain = [] { return 1.0; };
    /// The volts at the other inputs; an empty function is 0 V.
    std::function<double(const Moment&)> hv_monitor, sensor_1, sensor_2;
    /// Called with each task before it is played; it may change anything here.
    std::function<void(const Task&)> before_task;

    std::vector<Run> runs;
    /// Downloads that were not a task. Their start request stalls.
    int malformed_tasks = 0;

private:
    struct Compensation_Codes {
        int first = 0;
        int second = 0;
    };

    bool Start();
    void Play(Run& run);
    std::vector<Conversion> Play_Segment(const Segment& segment, Run& run);
    Conversion Step(uint32_t word, double seconds, Run& run);
    Conversion Convert(double drive_volts, double sense_volts, const Moment& moment, const Sense_Path& path);
    void Store(const Segment& segment, const std::vector<Conversion>& conversions);
    void Write_Drive_Directly(uint32_t word);
    void Abort();

    [[nodiscard]] double Volts_Of(uint32_t word) const;
    [[nodiscard]] double Closed_Integrator_Volts(const Sense_Path& path) const;
    [[nodiscard]] uint8_t Overvoltage_Flags(double sense_volts, const Sense_Path& path) const;
    [[nodiscard]] uint32_t Present_Word() const;

    const Usb_Device* tester_ = nullptr;
    Record_Memory memory_;
    Bytes stream_;
    bool aborted_ = true;
    uint32_t resting_word_;
    double integrator_volts_ = 0;
    /// Of the normal and the fast front end.
    std::array<Compensation_Codes, 2> compensation_{};
};

} // namespace sim
