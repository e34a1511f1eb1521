// The outputs with amplifiers in the drive: a tester whose sample sees its drive through whatever is fitted.
#pragma once

#include "simulator/amplifiers/drive_path.h"
#include "tests/outputs/output_fixture.h"

namespace qmb::test {

class Amplified_Output_Test : public Output_Test {
protected:
    Amplified_Output_Test() { Plug(101); }

    /// Starts afresh with a tester that has no amplifier yet.
    void Plug(int family)
    {
        Start_Afresh();
        Plug_Model(Model_Of_Family(family), sim::Sample::Resistor(1e8));
        path = &tester->Fit<sim::Drive_Path>();
        path->Feed(*sequencer);
    }

    /// Through the external amplifier of a channel.
    static Request_Block<DC_Bias_Request> Routed_Bias(double drive_volts, int32_t channel = 1)
    {
        auto request = Bias(drive_volts);
        request->Common.Amplifier_Mode = 2;
        request->Common.HV_Channel = channel;
        return request;
    }

    sim::Drive_Path* path = nullptr;
};

} // namespace qmb::test
