// How close the library comes to the speed of the socket, and to that of memory.
#include "bench/vibrometer_acquisition/session.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace bench {
namespace {

template <typename Work>
double Seconds_For(const Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Compare(benchmark::State& state, size_t bytes, const std::vector<double>& library,
             const std::vector<double>& floor, double least_ratio)
{
    state.counters["library GB/s"] = bytes / Median(library) / 1e9;
    state.counters["floor GB/s"] = bytes / Median(floor) / 1e9;
    Expect_At_Least(state, "ratio", Median(floor) / Median(library), least_ratio);
}

/// From the socket to the host's typed array, against reading the same bytes and throwing them away.
template <typename Model>
void TCP_Stream(benchmark::State& state)
{
    constexpr uint32_t Packets = 20'000;
    constexpr uint32_t Frames = Packets * Model::Frames_Per_Packet;
    constexpr size_t Block_Size = 256 * 1024;

    // An REV-500 does not wait for the host, so the ring must hold all that this sender can get ahead.
    Session<Model> session(Transport::TCP, Frames);
    std::vector<typename Model::Sample> samples(Frames * Model::Samples_Per_Frame);

    Streaming_Controller bare_device(Model::Format, Transport::TCP, "127.0.0.3");
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address(bare_device.Address()), Stream_Port});
    Bytes block(Block_Size);

    std::vector<double> library;
    std::vector<double> floor;
    size_t stream_size = 0;
    uint64_t first_sample = 0; // The controller's signal goes on from one run to the next.
    for (auto _ : state) {
        // A start switches an RAZ-E-110's stream off and on, so that it streams under a new ID: the packets are made
        // after it.
        session.Start();
        const Bytes stream = session.Record(Packets);
        stream_size = stream.size();
        std::ranges::fill(samples, 0);
        library.push_back(Seconds_For([&] {
            const std::jthread sender([&] { session.device.Send(stream); });
            session.Take_All(samples, Block_Size / Model::Frame_Size);
        }));
        Expect(session.Is_Signal(samples, first_sample), "a TCP stream delivers every sample");
        first_sample += samples.size();

        floor.push_back(Seconds_For([&] {
            const std::jthread sender([&] { bare_device.Send(stream); });
            for (size_t left = stream.size(); left > 0;)
                left -= socket.read_some(boost::asio::buffer(block));
        }));
    }
    Compare(state, stream_size, library, floor, 0.40);
}

/// A signal channel out of the last read, against a plain copy of that read's frames.
template <typename Model>
void Extraction(benchmark::State& state)
{
    const auto packets = static_cast<uint32_t>(state.range(0));
    const uint32_t frames = packets * Model::Frames_Per_Packet;
    Session<Model> session(Transport::TCP, frames);
    session.device.Send(session.Record(packets));
    std::vector<typename Model::Sample> samples(frames * Model::Samples_Per_Frame);
    Expect(session.Read_Whole(samples), "the frames arrive");
    std::ranges::fill(samples, 0);

    const Bytes source(frames * Model::Frame_Size, 1);
    Bytes copy(source.size());
    const auto repeated = [](const auto& work) {
        constexpr int Batch = 5;
        return Seconds_For([&] {
                   for (int k = 0; k < Batch; ++k) {
                       work();
                       benchmark::ClobberMemory();
                   }
               }) /
               Batch;
    };
    benchmark::DoNotOptimize(copy.data());

    std::vector<double> library;
    std::vector<double> floor;
    for (auto _ : state) {
        library.push_back(repeated([&] { session.Extract(samples); }));
        floor.push_back(repeated([&] { std::memcpy(copy.data(), source.data(), source.size()); }));
    }
    Expect(session.Is_Signal(samples), "extraction delivers every sample");
    Compare(state, source.size(), library, floor, 0.25);
}

BENCHMARK(TCP_Stream<REV_500>)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TCP_Stream<RAZ_E_110>)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Extraction<REV_500>)->ArgName("packets")->Arg(200)->Arg(3000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Extraction<RAZ_E_110>)
    ->ArgName("packets")
    ->Arg(200)
    ->Arg(3000)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
