// Ordinary requests of each measured task, for the selected tester.
#pragma once

#include <functional>
#include <vector>

#include "tests/support/measurement_test.h"

namespace qmb::test {

inline constexpr double pF = 1e-12;
// In the requests' 10 ns.
inline constexpr int32_t Microsecond = 100;
inline constexpr int32_t Millisecond = 1000 * Microsecond;

using Words = std::vector<uint32_t>;

/// What every task's request gives, for the tests that treat them alike.
struct Outcome {
    Tester_Request_Block common;
    std::vector<Result_Record> results;
};

enum class Task_Kind { Hysteresis, Multipass, Pulse, Leakage, CV };
inline constexpr Task_Kind All_Tasks[] = {Task_Kind::Hysteresis, Task_Kind::Multipass, Task_Kind::Pulse,
                                          Task_Kind::Leakage, Task_Kind::CV};
std::ostream& operator<<(std::ostream& out, Task_Kind kind);

class Task_Test : public Measurement_Test {
protected:
    using Head_Change = std::function<void(Tester_Request_Block&)>;

    /// From 0 V up to the peak, down to its opposite and back.
    static std::vector<double> Triangle(double peak_volts, int points = 21);

    static Request_Block<Hysteresis_Request> Hysteresis(const std::vector<double>& volts, int32_t period);
    /// Measured pulses from 0 V and back.
    static Request_Block<Pulse_Request> Pulses(const std::vector<double>& volts, int32_t width);
    static Request_Block<Leakage_Request> Leakage(double volts, int32_t points, int32_t period);
    /// Two points a step, each step starting from 0 V.
    static Request_Block<CV_Request> CV(const std::vector<double>& bias_volts, double tickle_volts, int32_t period);

    // Each returns the request's Error_Code.
    static int32_t Run(const Request_Block<Hysteresis_Request>& request, uint32_t code = Tester_IOCTL_Hysteresis);
    static int32_t Run_Multipass(const Request_Block<Hysteresis_Request>& request);
    static int32_t Run(const Request_Block<Pulse_Request>& request);
    static int32_t Run(const Request_Block<Leakage_Request>& request);
    static int32_t Run(const Request_Block<CV_Request>& request);

    /// A small measurement of that kind whose drive reaches `volts`.
    static Outcome Measure(Task_Kind kind, const Head_Change& change = {}, double volts = 2);

    static void Set_Options(const Evaluation_Booleans& options) { Tester_Evaluation_Booleans(&options); }
    /// As a host does before a hysteresis or a leakage.
    static void Choose_Clock(bool fast);

    [[nodiscard]] const Words& Last_Words(size_t segment = 0) const
    {
        return sequencer->runs.back().task.segments.at(segment).words;
    }
    /// The tasks so far whose drive was more than 0.2 V at some point.
    [[nodiscard]] int Driven_Runs() const;
};

} // namespace qmb::test
