// Every task gives a known sample's own values on every model, read back by control transfers and by the bulk pipe.
#include <cmath>
#include <tuple>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

constexpr double Farads = 100 * pF;

class Every_Model : public Task_Test, public testing::WithParamInterface<std::tuple<Model, bool>> {
protected:
    void Connect_Sample(const sim::Sample& sample)
    {
        Model wired = model;
        wired.packet_size = std::get<bool>(GetParam()) ? std::max<uint16_t>(model.packet_size, 64) : 0;
        Connect(wired, sample);
        Choose_Clock(true);
        sequencer->drift_amperes = 1e-9; // For the reference pass to take out.
    }

    /// The charges below are judged by the path that the simulator was switched to. A host has only the request and
    /// the description record to go by, so they must tell of that same path.
    void Expect_Host_Knows_The_Path(const Tester_Request_Block& run) const
    {
        Tester_Description_Record description{};
        External_Tester_IO_Control(Tester_IOCTL_Tester_Description, &description);
        const sim::Sense_Path& path = sequencer->runs.back().path;
        const double unity = QMB_UNITY_GAIN(&description);
        EXPECT_NEAR(run.Reference_Value * pF / run.Reference_Scale, path.farads, 1e-15);
        EXPECT_NEAR(std::abs(description.Gains[run.Amplification_Level] / unity / path.Current_Gain()), 1, 1e-3);
    }

    template <typename Request>
    void Expect_Measured(const Request_Block<Request>& request, int32_t outcome)
    {
        ASSERT_EQ(outcome, 0);
        EXPECT_EQ(sequencer->runs.back().path.fast, model.fast_twin);
        Expect_Host_Knows_The_Path(request->Common);
        EXPECT_NEAR(sequencer->Drive_Volts(), 0, 1e-9);
        EXPECT_EQ(Take(Event::Bulk_In).empty(), !std::get<bool>(GetParam()));
    }

    template <typename Request>
    static Request_Block<Request> Ranged(Request_Block<Request> request)
    {
        request->Common.Auto_Amplification = 1;
        return request;
    }

    /// The rounding of the request, its conversion, and the sync output where that is the drive's lowest bit.
    [[nodiscard]] double Volts_Resolution() const
    {
        return 2.5 * std::abs(sequencer->Volts_Per_Code()) + std::abs(sequencer->Drive_Volts_Per_Count());
    }

    /// `per_volt` is the charge that the sample answers a volt with.
    void Expect_Charge(const Result_Record& result, double volts, double per_volt) const
    {
        const double resolution = 2 * sequencer->runs.back().coulombs_per_count + per_volt * Volts_Resolution();
        EXPECT_NEAR(Coulombs(result), per_volt * volts, resolution);
    }

    void Expect_Capacitor_Sweep(std::span<const Result_Record> results, const std::vector<double>& volts, int32_t step)
    {
        for (size_t k = 0; k < volts.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(results[k].Time, static_cast<int32_t>(k) * step);
            EXPECT_NEAR(Volts(results[k]), volts[k], Volts_Resolution());
            Expect_Charge(results[k], volts[k], Farads);
        }
    }

    const Model model = std::get<Model>(GetParam());
    const int32_t period = model.fast_twin ? 10 * Microsecond : Millisecond;
};

TEST_P(Every_Model, HysteresisOfACapacitor)
{
    Connect_Sample(sim::Sample::Capacitor(Farads));
    const std::vector<double> volts = Triangle(5);
    const auto request = Ranged(Hysteresis(volts, period));
    request->Delay_Enabled = 1;

    Expect_Measured(request, Run(request));
    Expect_Capacitor_Sweep(request.Results(), volts, period);
}

TEST_P(Every_Model, MultipassHysteresisOfACapacitor)
{
    Connect_Sample(sim::Sample::Capacitor(Farads));
    const Tester_Capability_Record& record = *What_Is_Tester_USD();
    const int32_t short_period =
        (record.Timebase_Unit_A != 0 ? record.Fast_Clock : record.Slow_Clock).Min_Period * 2 / 5;
    // The full-size models' normal record serves only a sweep of 0.6 ms or more.
    const std::vector<double> volts = Triangle(5, model.family / 10 == 10 && !model.fast_twin ? 3001 : 41);
    const auto request = Ranged(Hysteresis(volts, short_period));

    Expect_Measured(request, Run_Multipass(request));
    Expect_Capacitor_Sweep(request.Results(), volts, short_period);
}

TEST_P(Every_Model, PulsesOnACapacitor)
{
    Connect_Sample(sim::Sample::Capacitor(Farads));
    const int32_t width = model.fast_twin ? 100 * Microsecond : Millisecond;
    const auto request = Ranged(Pulses({5, -4}, width));
    request->Pulses[1].Pulse_End_Level = Voltage(1);

    Expect_Measured(request, Run(request));
    const double volts[] = {5, 0, -4, 1};
    for (size_t k = 0; k < std::size(volts); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(request.Results()[k].Time, k % 2 == 0 ? 0 : 10 * Millisecond + 2 * width);
        EXPECT_NEAR(Volts(request.Results()[k]), volts[k], Volts_Resolution());
        Expect_Charge(request.Results()[k], volts[k], Farads);
    }
}

TEST_P(Every_Model, LeakageOfAResistor)
{
    const double ohms = model.fast_twin ? 1e6 : 100e6;
    Connect_Sample(sim::Sample::Resistor(ohms));
    sequencer->drift_amperes = 0; // The reference pass integrates for one word less.
    const auto request = Ranged(Leakage(5, 10, period));

    Expect_Measured(request, Run(request));
    for (int32_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const Result_Record& result = request.Results()[k];
        EXPECT_EQ(result.Time, k * period);
        EXPECT_NEAR(Volts(result), 5, Volts_Resolution());
        // The integrator has been open through the seven words of the lead-in.
        Expect_Charge(result, 5, (k + 8) * period * 1e-8 / ohms);
    }
}

TEST_P(Every_Model, CVOfALeakyCapacitor)
{
    Connect_Sample({.capacitance = Farads, .resistance = 1e9});
    const std::vector<double> bias = {-3, 0, 4};
    const int32_t tickle_period = model.fast_twin ? 100 * Microsecond : Millisecond;
    const auto request = Ranged(CV(bias, 2, tickle_period));
    const double tickle_volts = request->Tickle_Voltage * std::abs(sequencer->Volts_Per_Code());

    Expect_Measured(request, Run(request));
    for (size_t k = 0; k < bias.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(request.Results()[k].Time, tickle_period);
        EXPECT_NEAR(Volts(request.Results()[k]), bias[k], Volts_Resolution());
        Expect_Charge(request.Results()[k], tickle_volts, Farads);
    }
}

TEST_P(Every_Model, EachLevelHasTheGainAndSignThatTheHostIsTold)
{
    Connect_Sample({});
    Set_Options({.Raw_Values_Option = 1});
    sequencer->drift_amperes = 0;
    // Whatever path a level has, the sample puts as many volts on the integrator as it is driven with.
    sequencer->before_task = [this](const sim::Task& task) {
        const sim::Sense_Path path = sim::Switch_Sense_Path(sequencer->hardware, task);
        sequencer->sample = sim::Sample::Capacitor(path.farads / std::abs(path.Current_Gain()));
    };
    const auto expect_at = [this](int32_t level, const auto& request) {
        SCOPED_TRACE(level);
        request->Common.Amplification_Level = level;
        EXPECT_EQ(Run(request), 0);
        Expect_Host_Knows_The_Path(request->Common);
        EXPECT_NEAR(request.Results()[0].Charge * sequencer->Volts_Per_Count(), 0.1, Volts_Resolution());
    };

    // Family 100 switches the same relays at level 8 as at level 7, though its record gives it a tenth of the gain.
    const int32_t highest = model.family == 100 ? 7 : What_Is_Tester_USD()->Max_Amplification_Level;
    const std::vector<double> step(5, 0.1);
    for (int32_t level = 0; level <= highest; ++level) {
        expect_at(level, Pulses({0.1}, period));
        expect_at(level, Hysteresis(step, period));
        expect_at(level, Hysteresis(step, 20 * Millisecond)); // A long run takes other relays.
    }
}

INSTANTIATE_TEST_SUITE_P(, Every_Model, testing::Combine(testing::ValuesIn(Measuring_Models), testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<Model>(row.param).name) +
                                    (std::get<bool>(row.param) ? "_Bulk" : "_Control");
                         });

} // namespace
} // namespace qmb::test
