// Eight REV-500s in their fast format on the one UDP port, in real time.
#include "bench/vibrometer_acquisition/session.h"

#include <list>

namespace bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Controllers = 8;
constexpr double Frames_Per_Second = 2187500.0 / 3;
constexpr std::chrono::duration<double> Packet_Interval(REV_500::Frames_Per_Packet / Frames_Per_Second);
// Rounded down to whole packets, so the stream lasts at most 10 s.
constexpr auto Packets = static_cast<uint64_t>(10s / Packet_Interval);
constexpr uint64_t Frames = Packets * REV_500::Frames_Per_Packet;
constexpr auto One_Second_Of_Frames = static_cast<uint32_t>(Frames_Per_Second);

// Each packet's time is reckoned from the start, not from the packet before. A late wake-up
// therefore delays one packet without slowing the whole stream.
void Stream_In_Real_Time(Streaming_Controller& device)
{
    const Clock::time_point start = Clock::now();
    for (uint64_t k = 0; k < Packets; ++k) {
        std::this_thread::sleep_until(start + k * Packet_Interval);
        device.Send_Next(1);
    }
}

// One controller, its host session and the tally of what came. The sender is declared last so that
// it is destroyed, and thereby joined, before the session whose device it uses.
struct Source {
    explicit Source(int number) : session(Transport::UDP, One_Second_Of_Frames, "127.0.0." + std::to_string(number + 2))
    {
    }

    Session<REV_500> session;
    uint64_t read = 0;
    uint64_t right = 0;
    std::jthread sender;
};

void Eight_Controllers_Over_UDP(benchmark::State& state)
{
    // A list never moves its elements, and the sender threads hold references into them.
    std::list<Source> sources;
    for (int k = 0; k < Controllers; ++k)
        sources.emplace_back(k);
    // One buffer serves all sources in turn: each piece is checked before the next source
    // overwrites it.
    std::vector<int16_t> room(One_Second_Of_Frames);

    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (Source& source : sources)
            source.sender = std::jthread(Stream_In_Real_Time, std::ref(source.session.device));

        // What has not come a second after its time counts as lost.
        const auto unfinished = [](const Source& source) { return source.read < Frames; };
        while (std::ranges::any_of(sources, unfinished) && Clock::now() < start + 11s) {
            std::this_thread::sleep_for(10ms);
            for (Source& source : sources) {
                const auto samples = source.session.Take_Available(room);
                // A piece counts whole or not at all. The position moves on either way, so the
                // next piece is compared with the samples that should follow.
                if (source.session.Is_Signal(samples, source.read))
                    source.right += samples.size();
                source.read += samples.size();
            }
        }
    }

    uint64_t right = 0;
    for (const Source& source : sources)
        right += source.right;
    state.counters["samples"] = right;
    // A frame is one sample here, so frames and samples subtract directly. A single missing sample
    // misses the target.
    Expect_At_Most(state, "lost", Controllers * Frames - right, 0);
}

BENCHMARK(Eight_Controllers_Over_UDP)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace bench
