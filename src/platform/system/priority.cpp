/*
 * Reads and sets the calling thread's priority and the process's priority class through Win32. On
 * other systems the getters give 0 and the setters do nothing.
 */
#include "platform/system/priority.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qmb::platform {

#ifdef _WIN32

// The header repeats these values without including windows.h, so a mismatch must stop the build.
static_assert(Time_Critical_Thread_Priority == THREAD_PRIORITY_TIME_CRITICAL);
static_assert(High_Priority_Class == HIGH_PRIORITY_CLASS);

int Thread_Priority()
{
    return GetThreadPriority(GetCurrentThread());
}

void Set_Thread_Priority(int priority)
{
    SetThreadPriority(GetCurrentThread(), priority);
}

uint32_t Process_Priority_Class()
{
    return GetPriorityClass(GetCurrentProcess());
}

void Set_Process_Priority_Class(uint32_t priority_class)
{
    SetPriorityClass(GetCurrentProcess(), priority_class);
}

#else

int Thread_Priority()
{
    return 0;
}

void Set_Thread_Priority(int) {}

uint32_t Process_Priority_Class()
{
    return 0;
}

void Set_Process_Priority_Class(uint32_t) {}

#endif

} // namespace qmb::platform
