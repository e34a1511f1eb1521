/*
 * Drives the host library's C interface against a simulated controller and turns the results into
 * values that matchers can compare. A Rig builds the controller first, then opens the
 * communication to its address, and runs one acquisition at a time over it. A read leaves its
 * frames in the library, from which Values and Overranges extract them until another read
 * succeeds. Checked statuses pass through Outcome, which pairs the code with the library's last
 * status text.
 */
#include "tests/vibrometer_acquisition/rig.h"

namespace vib_test {
namespace {

template <typename T>
Samples Extract(int32_t acquisition, Channel_Type type, int32_t (*get)(int32_t, int32_t, int32_t, T*, uint32_t))
{
    uint32_t count = 0;
    EXPECT_OK(VibExtractedSampleCount(acquisition, type, 0, &count));
    // Holds at least one element, so that the getter receives a real pointer even for a count of
    // 0; the extra element is not returned.
    std::vector<T> samples(std::max(count, 1U));
    EXPECT_OK(get(acquisition, type, 0, samples.data(), count));
    return {samples.begin(), samples.begin() + count};
}

} // namespace

Outcome::Outcome(int32_t status) : code(status)
{
    // The text is fetched at once, because it belongs to the library's last call and another call
    // could replace it.
    char buffer[500];
    VibLastCommunicationStatus(buffer, sizeof buffer);
    text = buffer;
}

void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << outcome.code << ' ' << outcome.text;
}

testing::Matcher<Outcome> Succeeds()
{
    return Fails(0, "Success");
}

testing::Matcher<Outcome> Fails(int32_t code, const std::string& detail)
{
    // An empty detail is a substring of any text, so Fails(2008) checks the code alone.
    return AllOf(testing::Field("code", &Outcome::code, code), Field("text", &Outcome::text, HasSubstr(detail)));
}

bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience_Ms);
    while (!condition()) {
        // The deadline is looked at only after the condition has failed, so the condition is tried
        // at least once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

Samples Sequence(uint64_t first, size_t count, const std::function<int32_t(uint64_t)>& sample)
{
    Samples samples(count);
    std::ranges::generate(samples, [&] { return sample(first++); });
    return samples;
}

Rig::Rig(int16_t data_format, Transport transport, const std::string& address)
    : format(data_format), device(format, transport, address)
{
    EXPECT_OK(VibOpenTcpEthernetCommunication(&communication, address.c_str(), Patience_Ms));
    device.Take_Requests();
}

Rig::~Rig()
{
    // The acquisition was opened on the communication and therefore closes before it.
    Close();
    VibCloseCommunication(communication);
}

int32_t Rig::Open(uint32_t capacity)
{
    return VibOpenDataAcquisition(&acquisition, communication, capacity);
}

int32_t Rig::Open_And_Start(uint32_t capacity)
{
    const int32_t status = Open(capacity);
    return status != 0 ? status : Start();
}

void Rig::Close()
{
    // Clears the handle, so that a second Close, such as the destructor's, does not pass a stale
    // one.
    VibCloseDataAcquisition(std::exchange(acquisition, 0));
}

int32_t Rig::Read(uint32_t frames, int32_t timeout_ms) const
{
    return VibReadData(acquisition, frames, timeout_ms);
}

uint32_t Rig::Available() const
{
    uint32_t frames = UINT32_MAX;
    EXPECT_OK(VibAvailableSamples(acquisition, &frames));
    return frames;
}

bool Rig::Await(uint32_t frames) const
{
    return Eventually([&] { return Available() >= frames; });
}

Samples Rig::Values(Channel_Type type) const
{
    return Extract(acquisition, type, VibGetInt32Data);
}

Samples Rig::Overranges(Channel_Type type) const
{
    return Extract(acquisition, type, VibGetOverrange);
}

void Rig::Expect_Frames(uint64_t first, uint32_t count) const
{
    ASSERT_OK(Read(count));
    // Format 4 carries four velocity samples per frame in the layout assumed here: frame 53 with a
    // count of 31 means samples 212 to 335.
    if (format == 4)
        EXPECT_EQ(Values(Velocity), Sequence(4 * first, 4 * count, std::bind_front(Signal_24, Velocity)));
    else
        EXPECT_EQ(Values(Velocity), Sequence(first, count, Signal_16));
}

} // namespace vib_test
