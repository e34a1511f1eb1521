// A careless host: it unloads the library with acquisitions open, and in the end exits with them open.
#include "Vib.h"
#include "simulator/vibrometer/streaming_controller.h"
#include "tests/dll/host.h"

#include <bit>

namespace {

using namespace sim::vibrometer;

constexpr int32_t Patience_Ms = 30'000;

int32_t Start(const Streaming_Controller& device, uint32_t capacity)
{
    int32_t communication = 0;
    int32_t acquisition = 0;
    CHECK(EXPORT(VibOpenTcpEthernetCommunication)(&communication, device.Address().c_str(), Patience_Ms) == 0);
    CHECK(EXPORT(VibOpenDataAcquisition)(&acquisition, communication, capacity) == 0);
    CHECK(EXPORT(VibStartDataAcquisition)(acquisition) == 0);
    return acquisition;
}

void Check_Frames(int32_t acquisition)
{
    int16_t samples[2];
    CHECK(EXPORT(VibReadData)(acquisition, 2, Patience_Ms) == 0);
    CHECK(EXPORT(VibGetInt16Data)(acquisition, VibChannelNineBit, 0, samples, 2) == 0);
    CHECK(samples[1] == (samples[0] + Nine_Bit_Value(1)) % 512);
}

/// Loaded after the library, the plug-in is told of the end before it.
void Close_From_A_Plugin_At_Exit(int32_t acquisition)
{
    const FARPROC address = GetProcAddress(LoadLibraryA("late_plugin.dll"), "Close_At_Exit");
    CHECK(address != nullptr);
    std::bit_cast<void (*)(void (*)(int32_t), int32_t)>(address)(EXPORT(VibCloseDataAcquisition), acquisition);
}

DWORD Priority_Class()
{
    return GetPriorityClass(GetCurrentProcess());
}

} // namespace

int main()
{
    // Each keeps a thread of the library in another state.
    Streaming_Controller receiving(5, Transport::UDP, "127.0.0.2");
    Streaming_Controller waiting_for_room(4, Transport::TCP, "127.0.0.3");
    Streaming_Controller reconnecting(3, Transport::TCP, "127.0.0.4");
    Streaming_Controller silent(3, Transport::TCP, "127.0.0.5");
    receiving.Run_Freely();
    waiting_for_room.Run_Freely();
    reconnecting.Unplug();

    const auto load_and_start = [&] {
        Load_Driver();
        Start(silent, 1000);
        Start(reconnecting, 1000);
        Check_Frames(Start(waiting_for_room, 10));
        Check_Frames(Start(receiving, 1'000'000));
        CHECK(Priority_Class() == HIGH_PRIORITY_CLASS);
    };

    const DWORD usual_class = Priority_Class();
    for (int round = 0; round < 3; ++round) {
        load_and_start(); // Fails if the round before has kept the UDP port.
        Unload_Driver();
        CHECK(Priority_Class() == usual_class);
        Sleep(250); // A thread left behind would wake now, in code that is gone.
    }

    load_and_start();
    Close_From_A_Plugin_At_Exit(Start(silent, 1000));
    ExitProcess(0);
}
