#include <windows.h>

#include "driver/lifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        return qmb::Load_Driver();
    // Also when the process ends without unloading: that must not leave an amplifier live either.
    if (reason == DLL_PROCESS_DETACH)
        qmb::Unload_Driver();
    return TRUE;
}
