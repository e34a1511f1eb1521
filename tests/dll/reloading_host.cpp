// A host that loads and unloads the library again and again, and never closes what it has opened.
#include "Vib.h"
#include "simulator/stand_ins/lab.h"
#include "simulator/vibrometer/streaming_controller.h"
#include "tests/dll/host.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace sim::vibrometer;

constexpr int32_t Patience_Ms = 30'000;

void Open_And_Leave(const std::string& serial_port)
{
    int32_t communications[3] = {};
    CHECK(EXPORT(VibOpenTcpEthernetCommunication)(&communications[0], "127.0.0.1", Patience_Ms) == 0);
    CHECK(EXPORT(VibOpenUdpEthernetCommunication)(&communications[1], "127.0.0.1", Patience_Ms) == 0);
    CHECK(EXPORT(VibOpenSerialCommunication)(&communications[2], serial_port.c_str(), 115200, Patience_Ms) == 0);
    for (const int32_t communication : communications) {
        int32_t name = 0;
        CHECK(EXPORT(VibSendGet)(communication, 1, 0, 6, &name) == 0);
        CHECK(EXPORT(VibSendSetInt16)(communication, 2, 0, 999, 1) == 5); // An exception passes through the library.
    }
}

void Stream_And_Leave(const std::string& address)
{
    int32_t communication = 0;
    int32_t acquisition = 0;
    CHECK(EXPORT(VibOpenUdpEthernetCommunication)(&communication, address.c_str(), Patience_Ms) == 0);
    CHECK(EXPORT(VibOpenDataAcquisition)(&acquisition, communication, 1'000'000) == 0);
    CHECK(EXPORT(VibStartDataAcquisition)(acquisition) == 0);
    CHECK(EXPORT(VibReadData)(acquisition, 2, Patience_Ms) == 0);
}

/// Asks the handles one by one: Wine's GetProcessHandleCount always says 0.
long Count_Handles()
{
    long count = 0;
    DWORD flags = 0;
    for (uintptr_t handle = 4; handle < 0x2000; handle += 4)
        count += GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != 0;
    return count;
}

long Count_Heap_Bytes()
{
    HANDLE heaps[16];
    const DWORD heap_count = GetProcessHeaps(std::size(heaps), heaps);
    CHECK(heap_count <= std::size(heaps));
    long bytes = 0;
    for (DWORD k = 0; k < heap_count; ++k) {
        HeapLock(heaps[k]);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heaps[k], &entry);)
            bytes += entry.wFlags & PROCESS_HEAP_ENTRY_BUSY ? entry.cbData : 0;
        HeapUnlock(heaps[k]);
    }
    return bytes;
}

long Count_Free_Tls_Slots()
{
    std::vector<DWORD> slots;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        slots.push_back(slot);
    for (const DWORD slot : slots)
        TlsFree(slot);
    return static_cast<long>(slots.size());
}

/// The simulated controller streams on by itself and holds a packet's buffer now and then: the least of a few counts
/// leaves such a passing block out, while a leak stays in all of them.
long Count_Settled_Heap_Bytes()
{
    long least = Count_Heap_Bytes();
    for (int sample = 1; sample < 5; ++sample) {
        Sleep(50);
        least = std::min(least, Count_Heap_Bytes());
    }
    return least;
}

struct Holdings {
    long free_tls_slots = Count_Free_Tls_Slots(); // First, because the system allocates when it is first done.
    long handles = Count_Handles();
    long heap_bytes = Count_Settled_Heap_Bytes();
};

void Cycle(int count, const std::function<void()>& work)
{
    for (int round = 0; round < count; ++round) {
        Load_Driver();
        work();
        Unload_Driver();
    }
    Sleep(500); // The simulator closes its end, and a thread left behind would run into code that is gone.
}

/// The system and the simulator in this process take and return a little by themselves, but not for every cycle.
void Check_No_Growth(const char* title, const std::function<void()>& work)
{
    constexpr int Cycles = 100;
    constexpr int Smallest_Block = 8;
    Cycle(5, work);
    const Holdings before;
    Cycle(Cycles, work);
    const Holdings after;

    printf("%d cycles %s: %+ld handles, %+ld bytes, %+ld TLS slots\n", Cycles, title, after.handles - before.handles,
           after.heap_bytes - before.heap_bytes, before.free_tls_slots - after.free_tls_slots);
    CHECK(after.handles - before.handles < Cycles / 4);
    CHECK(after.heap_bytes - before.heap_bytes < Cycles * Smallest_Block);
    CHECK(after.free_tls_slots == before.free_tls_slots);
    CHECK(Lab_Open_Handles() == 0);
}

} // namespace

int main()
{
    Controller controller(Model::REV_500);
    const std::string serial_port = controller.Attach_Serial_Port();

    Check_No_Growth("without a call", Lab_Forget_Log);
    Check_No_Growth("with communications open", [&] {
        Open_And_Leave(serial_port);
        controller.Take_Requests();
        Lab_Forget_Log();
    });

    Streaming_Controller streaming(5, Transport::UDP);
    streaming.Run_Freely();
    Check_No_Growth("with an acquisition open", [&] {
        Stream_And_Leave(streaming.Address());
        streaming.Take_Requests();
        Lab_Forget_Log();
    });

    Load_Driver();
    Open_And_Leave(serial_port);
    ExitProcess(0);
}
