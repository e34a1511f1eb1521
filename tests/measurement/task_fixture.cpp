#include "tests/measurement/task_fixture.h"

#include <algorithm>
#include <cmath>

namespace qmb::test {
namespace {

template <typename Request>
int32_t Run_Code(uint32_t code, const Request_Block<Request>& request)
{
    request->Common.Error_Code = -99;
    EXPECT_EQ(External_Tester_IO_Control(code, request.get()), 1);
    return request->Common.Error_Code;
}

template <typename Request, typename Change>
Outcome Outcome_Of(uint32_t code, const Request_Block<Request>& request, const Change& change)
{
    if (change)
        change(request->Common);
    Run_Code(code, request);
    return {request->Common, {request.Results().begin(), request.Results().end()}};
}

} // namespace

std::ostream& operator<<(std::ostream& out, Task_Kind kind)
{
    constexpr const char* names[] = {"Hysteresis", "Multipass", "Pulse", "Leakage", "CV"};
    return out << names[static_cast<int>(kind)];
}

std::vector<double> Task_Test::Triangle(double peak_volts, int points)
{
    std::vector<double> volts;
    for (int k = 0; k < points; ++k) {
        const double quarters = 4.0 * k / (points - 1);
        volts.push_back(peak_volts * (quarters <= 1 ? quarters : quarters <= 3 ? 2 - quarters : quarters - 4));
    }
    return volts;
}

Request_Block<Hysteresis_Request> Task_Test::Hysteresis(const std::vector<double>& volts, int32_t period)
{
    auto request = New_Request<Hysteresis_Request>(volts.size());
    request->Delay_Period = Millisecond;
    request->Point_Count = static_cast<int32_t>(volts.size());
    request->Period_Per_Point = period;
    std::ranges::transform(volts, request->Point_Voltages, Voltage);
    return request;
}

Request_Block<Pulse_Request> Task_Test::Pulses(const std::vector<double>& volts, int32_t width)
{
    auto request = New_Request<Pulse_Request>(2 * volts.size());
    for (const double level : volts) {
        request->Pulses[request->Pulse_Count++] = {
            .Pulse_Level = Voltage(level), .Pulse_Delay = 10 * Millisecond, .Pulse_Width = width, .Pulse_Measure = 1};
    }
    return request;
}

Request_Block<Leakage_Request> Task_Test::Leakage(double volts, int32_t points, int32_t period)
{
    auto request = New_Request<Leakage_Request>(points);
    request->Leakage_Point_Count = points;
    request->Soak_Period = 100 * Millisecond;
    request->Measurement_Time = period;
    request->Leakage_Voltage = Voltage(volts);
    return request;
}

Request_Block<CV_Request> Task_Test::CV(const std::vector<double>& bias_volts, double tickle_volts, int32_t period)
{
    auto request = New_Request<CV_Request>(bias_volts.size());
    request->CV_Delay = Millisecond;
    request->CV_Soak_Period = 2 * Millisecond;
    request->CV_Points_Per_Step = 2;
    request->Tickle_Voltage = std::abs(Voltage(tickle_volts));
    request->Tickle_Period = period;
    request->Bias_Step_Count = static_cast<int32_t>(bias_volts.size());
    std::ranges::transform(bias_volts, request->Bias_Steps, [](double bias) { return CV_Bias_Step{0, Voltage(bias)}; });
    return request;
}

int32_t Task_Test::Run(const Request_Block<Hysteresis_Request>& request, uint32_t code)
{
    return Run_Code(code, request);
}

int32_t Task_Test::Run_Multipass(const Request_Block<Hysteresis_Request>& request)
{
    return Run(request, Tester_IOCTL_Multipass_Hysteresis);
}

int32_t Task_Test::Run(const Request_Block<Pulse_Request>& request)
{
    return Run_Code(Tester_IOCTL_Pulse, request);
}

int32_t Task_Test::Run(const Request_Block<Leakage_Request>& request)
{
    return Run_Code(Tester_IOCTL_Leakage, request);
}

int32_t Task_Test::Run(const Request_Block<CV_Request>& request)
{
    return Run_Code(Tester_IOCTL_CV, request);
}

Outcome Task_Test::Measure(Task_Kind kind, const Head_Change& change, double volts)
{
    const int32_t half_a_sample = What_Is_Tester_USD()->Slow_Clock.Min_Period / 2;
    switch (kind) {
    case Task_Kind::Hysteresis:
        return Outcome_Of(Tester_IOCTL_Hysteresis, Hysteresis(Triangle(volts, 9), Millisecond), change);
    case Task_Kind::Multipass:
        return Outcome_Of(Tester_IOCTL_Multipass_Hysteresis, Hysteresis(Triangle(volts, 33), half_a_sample), change);
    case Task_Kind::Pulse:
        return Outcome_Of(Tester_IOCTL_Pulse, Pulses({volts}, Millisecond), change);
    case Task_Kind::Leakage:
        return Outcome_Of(Tester_IOCTL_Leakage, Leakage(volts, 5, Millisecond), change);
    default:
        return Outcome_Of(Tester_IOCTL_CV, CV({volts / 4, volts / 2}, volts / 2, Millisecond), change);
    }
}

void Task_Test::Choose_Clock(bool fast)
{
    Clock_Info_Record record{.Requested_Period = fast ? 0.0 : 21000.0};
    External_Tester_IO_Control(Tester_IOCTL_Clock_Info, &record);
}

int Task_Test::Driven_Runs() const
{
    return static_cast<int>(std::ranges::count_if(sequencer->runs, [](const sim::Run& run) {
        return std::ranges::any_of(run.drive_volts, [](const std::vector<double>& segment) {
            return std::ranges::any_of(segment, [](double volts) { return std::abs(volts) > 0.2; });
        });
    }));
}

} // namespace qmb::test
