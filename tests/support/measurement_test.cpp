/*
 * Sets up a simulated tester with a sequencer and converts between volts, coulombs and converter
 * counts. Connect must come before the conversions: they read the selected tester's drive record
 * or the pointers that Plug_Model sets.
 */
#include "tests/support/measurement_test.h"

#include <algorithm>
#include <cmath>

#include "simulator/tester/test_head.h"

namespace qmb::test {

const Model& Model_Of_Family(int family)
{
    const auto is_it = [&](const Model& model) { return model.family == family && !model.fast_twin; };
    // The family must be in the table: for another one the index would be one past its end.
    return std::span<const Model>(Measuring_Models)[std::ranges::find_if(Measuring_Models, is_it) - Measuring_Models];
}

void Measurement_Test::Plug_Model(const Model& model, const sim::Sample& sample)
{
    tester = &Plug_Tester(model.product, model.version);
    if (model.packet_size != 0)
        tester->pipes.push_back({.id = 0x86, .max_packet_size = model.packet_size});
    if (model.family == 70)
        tester->Fit<sim::Test_Head>();
    sequencer = &tester->Fit<sim::Sequencer>(sample);
}

void Measurement_Test::Connect(const Model& model, const sim::Sample& sample)
{
    Start_Afresh();
    Plug_Model(model, sample);
    Select();
}

Tester_Request_Block Measurement_Test::Ordinary_Head()
{
    return {.Amplification_Level = 1,
            .Drive_Switch = 1,
            .Return_Switch = 1,
            .Voltage_Scale = (1 << What_Is_Tester_USD()->Drive.DAC_Bits) - 1,
            .HV_Channel = 1,
            .HV_Route = 1};
}

int32_t Measurement_Test::Voltage(double volts)
{
    const Tester_Converter& drive = What_Is_Tester_USD()->Drive;
    // Half of the codes serve each sign: with 10000 mV full scale and 16 bits, 5 V is 0.5 * 2^15 =
    // 16384.
    return static_cast<int32_t>(std::lround(std::ldexp(volts * 1000 / drive.Full_Scale_mV, drive.DAC_Bits - 1)));
}

double Measurement_Test::Coulombs(const Result_Record& result) const
{
    // Needs a finished run, since the scale is that of the last one.
    return result.Charge * sequencer->runs.back().coulombs_per_count;
}

double Measurement_Test::Volts(const Result_Record& result) const
{
    return result.Drive_Voltage * sequencer->Drive_Volts_Per_Count();
}

} // namespace qmb::test
