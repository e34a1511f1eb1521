// Requests for the outputs, in volts.
#pragma once

#include <vector>

#include "tests/support/measurement_test.h"

namespace qmb::test {

class Output_Test : public Measurement_Test {
protected:
    static Request_Block<DC_Bias_Request> Bias(double volts)
    {
        auto request = New_Request<DC_Bias_Request>();
        request->DC_Level = Voltage(volts);
        return request;
    }

    /// 10 ms a point, and in the order given.
    static Request_Block<Waveform_Request> Waveform(const std::vector<double>& cycle)
    {
        auto request = New_Request<Waveform_Request>(cycle.size());
        request->Waveform_Mode_Switch = 1;
        request->Waveform_Point_Period = 1'000'000;
        request->Waveform_Points_Per_Cycle = static_cast<int32_t>(cycle.size());
        int32_t* voltage = request->Waveform_Voltages;
        for (const double volts : cycle)
            *voltage++ = Voltage(volts);
        return request;
    }

    /// Runs a code that must be accepted, and gives the request's outcome.
    template <typename Request>
    static int32_t Outcome(Tester_IOCTL code, const Request_Block<Request>& request)
    {
        EXPECT_EQ(External_Tester_IO_Control(code, request.get()), 1);
        return request->Common.Error_Code;
    }

    /// The tester's drive is this, within the truncations on the way to a code.
    [[nodiscard]] testing::Matcher<double> Drive_Of(double volts) const
    {
        return testing::DoubleNear(volts, 2 * std::abs(sequencer->Volts_Per_Code()));
    }

    void Expect_At_Rest() const
    {
        EXPECT_FALSE(sequencer->Running());
        EXPECT_THAT(sequencer->Drive_Volts(), Drive_Of(0));
    }
};

} // namespace qmb::test
