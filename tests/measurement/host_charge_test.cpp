// A host turns a result into coulombs by the records alone, as the header tells it to. On the testers whose gains
// change with the length of a run, that charge must be the sample's own after every kind of run and whatever ran
// before.
#include <cmath>

#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

constexpr double Farads = 100 * pF;
constexpr double Ohms = 100e6;

enum class Run_Kind { Long_Hysteresis, Pulse, Leakage, Short_Hysteresis };

std::ostream& operator<<(std::ostream& out, Run_Kind kind)
{
    constexpr const char* names[] = {"long hysteresis", "pulse", "leakage", "short hysteresis"};
    return out << names[static_cast<int>(kind)];
}

class Host_Charge : public Task_Test {
protected:
    /// The charge of a result as the host's guide has it: volts of the sense converter, times the run's sense element,
    /// over the level's gain in the description record that is asked for after the run.
    static double Host_Coulombs(const Tester_Request_Block& run, const Result_Record& result)
    {
        ADC_Info_Record adc{};
        Tester_Description_Record description{};
        External_Tester_IO_Control(Tester_IOCTL_Tester_Description, &description);
        External_Tester_IO_Control(Tester_IOCTL_ADC_Info, &adc);
        const double volts = std::ldexp(result.Charge, 1 - adc.Sense.Bits) * adc.Sense.Full_Scale_mV / 1000;
        const double unity = QMB_UNITY_GAIN(&description);
        const double gain = std::abs(description.Gains[run.Amplification_Level] / unity);
        return volts * pF * run.Reference_Value / run.Reference_Scale / gain;
    }

    /// Two counts of the sense converter, and what the drive's resolution makes of the sample's charge.
    [[nodiscard]] double Resolution(double coulombs_per_volt) const
    {
        const double drive_volts = 2.5 * std::abs(sequencer->Volts_Per_Code()) + sequencer->Drive_Volts_Per_Count();
        return 2 * sequencer->runs.back().coulombs_per_count + coulombs_per_volt * drive_volts;
    }

    /// Checks each result against the charge that the sample holds or has passed; returns the run's outcome.
    template <typename Request>
    int32_t Expect_Charges(const Request_Block<Request>& request, const std::vector<double>& coulombs,
                           double coulombs_per_volt)
    {
        request->Common.Auto_Amplification = 1;
        const int32_t outcome = Run(request);
        if (outcome != 0)
            return outcome;
        for (size_t k = 0; k < coulombs.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(Host_Coulombs(request->Common, request.Results()[k]), coulombs[k],
                        Resolution(coulombs_per_volt))
                << "at level " << request->Common.Amplification_Level;
        }
        return outcome;
    }

    int32_t Measure_Charges(Run_Kind kind)
    {
        switch (kind) {
        case Run_Kind::Long_Hysteresis:
        case Run_Kind::Short_Hysteresis: {
            // 105 ms is beyond the 50 ms from which the testers take their long-run path; 21 ms is within it.
            const std::vector<double> volts = Triangle(5);
            const int32_t period = kind == Run_Kind::Long_Hysteresis ? 5 * Millisecond : Millisecond;
            std::vector<double> coulombs;
            for (const double v : volts)
                coulombs.push_back(Farads * v);
            return Expect_Charges(Hysteresis(volts, period), coulombs, Farads);
        }
        case Run_Kind::Pulse:
            return Expect_Charges(Pulses({5, -4}, Millisecond), {5 * Farads, 0, -4 * Farads, 0}, Farads);
        case Run_Kind::Leakage: {
            // What the resistor passes in one point, from a start that the host does not know.
            constexpr int32_t points = 10;
            const auto request = Leakage(5, points, Millisecond);
            request->Common.Auto_Amplification = 1;
            const int32_t outcome = Run(request);
            if (outcome != 0)
                return outcome;
            const double first = Host_Coulombs(request->Common, request.Results()[0]);
            const double last = Host_Coulombs(request->Common, request.Results()[points - 1]);
            const double per_point = 5.0 * Millisecond * 1e-8 / Ohms;
            EXPECT_NEAR((last - first) / (points - 1), per_point, 2 * Resolution(0) / (points - 1))
                << "at level " << request->Common.Amplification_Level;
            return outcome;
        }
        }
        return -99;
    }
};

// Run in the order in which a host may well make them: a slow loop first, whose path a pulse or a leakage must not
// inherit.
TEST_F(Host_Charge, TheRecordsGiveTheSamplesChargeAfterLongAndShortRuns)
{
    for (const int family : {48, 100, 101, 102, 103}) {
        for (const Run_Kind kind :
             {Run_Kind::Long_Hysteresis, Run_Kind::Pulse, Run_Kind::Leakage, Run_Kind::Short_Hysteresis}) {
            SCOPED_TRACE(testing::Message() << "family " << family << ", " << kind);
            if (kind == Run_Kind::Long_Hysteresis) {
                Connect(Model_Of_Family(family));
                Choose_Clock(true);
            }
            if (kind == Run_Kind::Leakage)
                sequencer->sample = sim::Sample::Resistor(Ohms);
            else
                sequencer->sample = sim::Sample::Capacitor(Farads);
            EXPECT_EQ(Measure_Charges(kind), 0);
        }
    }
}

} // namespace
} // namespace qmb::test
