/* A host's plug-in that tidies up while the process ends, when the system has already killed every other thread. */
#include <stdint.h>
#include <windows.h>

static void (*Close)(int32_t);
static int32_t Handle;

__declspec(dllexport) void Close_At_Exit(void (*close)(int32_t), int32_t handle)
{
    Close = close;
    Handle = handle;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH && Close)
        Close(Handle);
    return TRUE;
}
