// A host that loads and unloads the library again and again, each time leaving communications and a payload open.
#include "Vib.h"
#include "simulator/vibrometer/controller.h"
#include "tests/dll/host.h"

#include <algorithm>
#include <array>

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

struct Growth {
    long handles;
    long heap_bytes;
    long tls_slots;
};

/// What a load, the work and an unload leave behind. The median ignores what the simulator takes or returns meanwhile.
Growth Typical_Growth(const std::function<void()>& work)
{
    constexpr size_t Rounds = 9;
    std::array<long, Rounds> handles, heap_bytes, tls_slots;
    for (size_t round = 0; round < Rounds; ++round) {
        const Growth before{Count_Handles(), Count_Heap_Bytes(), -Count_Free_Tls_Slots()};
        Load_Driver();
        work();
        Unload_Driver();
        Sleep(100); // The simulator closes its end, and a thread left behind would run into code that is gone.
        handles[round] = Count_Handles() - before.handles;
        heap_bytes[round] = Count_Heap_Bytes() - before.heap_bytes;
        tls_slots[round] = -Count_Free_Tls_Slots() - before.tls_slots;
    }
    const auto median = [](auto& figures) {
        std::ranges::sort(figures);
        return figures[Rounds / 2];
    };
    const Growth growth{median(handles), median(heap_bytes), median(tls_slots)};
    printf("%ld handles, %ld bytes, %ld TLS slots\n", growth.handles, growth.heap_bytes, growth.tls_slots);
    return growth;
}

} // namespace

int main()
{
    Controller controller(Model::REV_500);
    const std::string serial_port = controller.Attach_Serial_Port();

    const Growth idle = Typical_Growth([] {});
    const Growth used = Typical_Growth([&] {
        Open_And_Leave(serial_port);
        controller.Take_Requests();
    });
    constexpr long Runtime_Bookkeeping = 1024;
    CHECK(used.handles <= idle.handles);
    CHECK(used.tls_slots <= idle.tls_slots);
    CHECK(used.heap_bytes <= idle.heap_bytes + Runtime_Bookkeeping);
    CHECK(idle.heap_bytes <= 4 * Runtime_Bookkeeping);

    Load_Driver();
    Open_And_Leave(serial_port);
    ExitProcess(0);
}
