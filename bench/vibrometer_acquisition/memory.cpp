// What a running acquisition asks of the heap.
#include "bench/vibrometer_acquisition/session.h"

#include <malloc.h>

namespace {

// Atomic, because the library's own threads may allocate while the benchmark's thread reads the
// count.
std::atomic<uint64_t> Allocations = 0;

} // namespace

// Counted below operator new, because Asio takes its handlers' memory straight from the C library.
extern "C" {

// The C library's own entry points. The replacements below pass calls on to these, since calling
// malloc there would recurse.
void* __libc_malloc(size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) noexcept
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
}

namespace bench {
namespace {

// Adds blocks that malloc maps on their own to those in its arenas; a large ring may be either.
double Heap_In_Use()
{
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd);
}

// Sends prepared packets in bursts and reads each burst whole before the next, then checks both
// the heap's growth and the number of allocations.
template <typename Model, Transport Link>
void Steady_State(benchmark::State& state)
{
    constexpr uint32_t Packets = 20'000;
    constexpr uint32_t Packets_Per_Read = 50; // No more than a UDP socket is sure to hold.
    constexpr uint32_t Frames_Per_Read = Packets_Per_Read * Model::Frames_Per_Packet;
    constexpr uint32_t Capacity = 20 * Frames_Per_Read;
    // In bytes. For RAZ_E_110 a read is 50 * 80 = 4000 frames and the ring 80000, so 84000 frames
    // of 18 bytes make 1512000.
    constexpr double Ring_And_Read = (Capacity + Frames_Per_Read) * Model::Frame_Size;
    constexpr double Fixed_Kilobytes = 600; // The sockets' buffers in the library, and the simulated controller.

    // Recorded through a temporary session, which is closed again before the measured one opens.
    const Bytes stream = Session<Model>(Link, 0).Record(Packets);
    const size_t packet_size = stream.size() / Packets;
    std::vector<typename Model::Sample> samples(Frames_Per_Read * Model::Samples_Per_Frame);

    // Taken once the stream and the sample array exist, so neither counts towards the growth.
    const double heap_before = Heap_In_Use();
    const uint64_t before_opening = Allocations;
    Session<Model> session(Link, Capacity);
    // Proves that the replacements are in force. Without this, a count of 0 at the end could just
    // mean that nothing was counted.
    Expect(Allocations > before_opening, "allocations are counted");

    uint32_t sent = 0;
    bool right = true;
    // Goes on from where the last call stopped. It sends whole bursts, so the packet count should
    // be a multiple of 50.
    const auto stream_until = [&](uint32_t packet_count) {
        while (sent < packet_count) {
            const uint64_t first_sample = uint64_t{sent} * Model::Frames_Per_Packet * Model::Samples_Per_Frame;
            for (uint32_t k = 0; k < Packets_Per_Read; ++k)
                session.device.Send(std::span(stream).subspan(sent++ * packet_size, packet_size));
            // After the first failure this reads no more, and the result stays false.
            right = right && session.Read_Whole(samples) && session.Is_Signal(samples, first_sample);
        }
    };

    // Two bursts beforehand, so that what is allocated on first use stays out of the count. The
    // measured part then covers packets 100 to 19999.
    stream_until(2 * Packets_Per_Read);
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = Allocations;
        stream_until(Packets);
        allocations = Allocations - before;
    }

    Expect(right, "a steady stream delivers every sample");
    // Measured while the session is still open, so its ring and buffers are included.
    Expect_At_Most(state, "kB beyond ring and read", (Heap_In_Use() - heap_before - Ring_And_Read) / 1000,
                   Fixed_Kilobytes);
    Expect_At_Most(state, "allocations", allocations, 0);
}

BENCHMARK(Steady_State<REV_500, Transport::TCP>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Steady_State<REV_500, Transport::UDP>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Steady_State<RAZ_E_110, Transport::TCP>)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Steady_State<RAZ_E_110, Transport::UDP>)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
