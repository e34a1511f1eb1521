// A streaming controller with the host's handles on it.
#pragma once

#include "Vib.h"
#include "simulator/vibrometer/streaming_controller.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace vib_test {

using namespace sim::vibrometer;
using namespace std::chrono_literals;
using enum Transport;
using testing::HasSubstr;

/// For what is sure to happen, however slow the machine.
constexpr int32_t Patience_Ms = 30'000;
constexpr uint32_t Packet_Frames = REV_500_Frames_Per_Packet;

/// A call's status with its text, so that one expectation checks both.
struct Outcome {
    Outcome(int32_t status);

    int32_t code;
    std::string text;
};

void PrintTo(const Outcome& outcome, std::ostream* out);
testing::Matcher<Outcome> Succeeds();
testing::Matcher<Outcome> Fails(int32_t code, const std::string& detail = "");

#define EXPECT_STATUS(call, matcher) EXPECT_THAT(Outcome(call), matcher)
#define EXPECT_OK(call) EXPECT_STATUS(call, Succeeds())
#define ASSERT_OK(call) ASSERT_THAT(Outcome(call), Succeeds())

/// Polls until the condition holds or patience runs out.
bool Eventually(const std::function<bool()>& condition);

using Samples = std::vector<int32_t>;

/// The samples with these numbers in the stream.
Samples Sequence(uint64_t first, size_t count, const std::function<int32_t(uint64_t)>& sample);

struct Rig {
    /// Opens the communication.
    Rig(int16_t format, Transport transport, const std::string& address = "127.0.0.2");
    ~Rig();

    int32_t Open(uint32_t capacity = 10'000);
    int32_t Open_And_Start(uint32_t capacity = 10'000);
    int32_t Start() const { return VibStartDataAcquisition(acquisition); }
    int32_t Stop() const { return VibStopDataAcquisition(acquisition); }
    void Close();

    int32_t Read(uint32_t frames, int32_t timeout_ms = Patience_Ms) const;
    uint32_t Available() const;
    bool Await(uint32_t frames) const;

    /// Of the last read.
    Samples Values(Channel_Type type) const;
    Samples Overranges(Channel_Type type) const;

    /// Reads so many frames, whose velocity must be the controller's from the given frame on.
    void Expect_Frames(uint64_t first, uint32_t count) const;

    const int16_t format;
    Streaming_Controller device;
    int32_t communication = 0;
    int32_t acquisition = 0;
};

} // namespace vib_test
