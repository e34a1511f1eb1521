// The C++ runtime is linked into the DLL, and was not written to be unloaded: its threads library keeps a TLS slot and
// several handles for good at every load, and it takes a reserve for exceptions that it returns only when asked.
//
// So the few POSIX calls that the runtime and Asio make are served here, by Windows objects that own no handle, and
// what is left is given back at unload. The stock threads library is never drawn in: a call that is missing here
// would fetch it and end the link with duplicate symbols.
#include <pthread.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

using namespace std::chrono;

/// A POSIX lock or condition starts as a small negative number, a Windows one as 0. Both have the size of a pointer.
/// Every mutex becomes a plain one: the runtime's only recursive mutex is never taken twice.
template <typename Object>
Object* As(intptr_t* word)
{
    static_assert(sizeof(Object) == sizeof *word);
    intptr_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    if (seen < 0 && seen >= GENERIC_RECURSIVE_INITIALIZER)
        __atomic_compare_exchange_n(word, &seen, 0, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    return reinterpret_cast<Object*>(word);
}

DWORD Whole_Milliseconds(nanoseconds time)
{
    return static_cast<DWORD>(std::clamp<int64_t>(ceil<milliseconds>(time).count(), 0, INFINITE - 1));
}

nanoseconds Duration_Of(const timespec& time)
{
    return seconds{time.tv_sec} + nanoseconds{time.tv_nsec};
}

int Wait(pthread_cond_t* condition, pthread_mutex_t* mutex, DWORD limit)
{
    return SleepConditionVariableSRW(As<CONDITION_VARIABLE>(condition), As<SRWLOCK>(mutex), limit, 0) ? 0 : ETIMEDOUT;
}

// Thread-local storage. The runtime has one key, under which it keeps a few bytes for each thread that has thrown.
// They stay until unload, when the values of all threads are destroyed at once.
struct Thread_Value {
    void* value;
    Thread_Value* next;
};

DWORD Slot = TLS_OUT_OF_INDEXES;
void (*Destroy_Value)(void*) = nullptr;
Thread_Value* All_Values = nullptr;
SRWLOCK Values_Lock = SRWLOCK_INIT;

Thread_Value* Own_Value()
{
    const DWORD last_error = GetLastError();
    auto* const own = static_cast<Thread_Value*>(TlsGetValue(Slot));
    SetLastError(last_error);
    return own;
}

void Release_Runtime()
{
    while (Thread_Value* const held = All_Values) {
        All_Values = held->next;
        if (held->value != nullptr)
            Destroy_Value(held->value);
        std::free(held);
    }
    if (Slot != TLS_OUT_OF_INDEXES)
        TlsFree(Slot);
    __gnu_cxx::__freeres();
}

/// Runs before every static constructor, so that the release comes after every static destructor.
[[gnu::constructor(101)]] void Arrange_Release()
{
    std::atexit(Release_Runtime);
}

} // namespace

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*)
{
    *mutex = 0;
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t*)
{
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    AcquireSRWLockExclusive(As<SRWLOCK>(mutex));
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    ReleaseSRWLockExclusive(As<SRWLOCK>(mutex));
    return 0;
}

int pthread_cond_destroy(pthread_cond_t*)
{
    return 0;
}

int pthread_cond_signal(pthread_cond_t* condition)
{
    WakeConditionVariable(As<CONDITION_VARIABLE>(condition));
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t* condition)
{
    WakeAllConditionVariable(As<CONDITION_VARIABLE>(condition));
    return 0;
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    return Wait(condition, mutex, INFINITE);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* deadline)
{
    return Wait(condition, mutex, Whole_Milliseconds(Duration_Of(*deadline) - system_clock::now().time_since_epoch()));
}

int nanosleep(const timespec* time, timespec*)
{
    Sleep(Whole_Milliseconds(Duration_Of(*time)));
    return 0;
}

int pthread_once(pthread_once_t* once, void (*initialise)())
{
    static_assert(sizeof(INIT_ONCE) == sizeof *once);
    auto* const state = reinterpret_cast<INIT_ONCE*>(once);
    BOOL pending = FALSE;
    if (InitOnceBeginInitialize(state, 0, &pending, nullptr) && pending) {
        initialise();
        InitOnceComplete(state, 0, nullptr);
    }
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destroy)(void*))
{
    if (Slot != TLS_OUT_OF_INDEXES || (Slot = TlsAlloc()) == TLS_OUT_OF_INDEXES)
        return EAGAIN;
    Destroy_Value = destroy;
    *key = 0;
    return 0;
}

int pthread_key_delete(pthread_key_t)
{
    return 0;
}

void* pthread_getspecific(pthread_key_t)
{
    const Thread_Value* const own = Own_Value();
    return own != nullptr ? own->value : nullptr;
}

int pthread_setspecific(pthread_key_t, const void* value)
{
    Thread_Value* own = Own_Value();
    if (own == nullptr) {
        // Not `new`, whose failure throws, and a throw would come back here.
        own = static_cast<Thread_Value*>(std::malloc(sizeof *own));
        if (own == nullptr)
            return ENOMEM;
        AcquireSRWLockExclusive(&Values_Lock);
        own->next = std::exchange(All_Values, own);
        ReleaseSRWLockExclusive(&Values_Lock);
        TlsSetValue(Slot, own);
    }
    own->value = const_cast<void*>(value);
    return 0;
}

// Asio would start a thread for a timer or an asynchronous look-up. Unloading could not join it, so the library uses
// neither, and takes its own threads from platform::Worker.
int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    return ENOSYS;
}

int pthread_join(pthread_t, void**)
{
    return ESRCH;
}

int pthread_detach(pthread_t)
{
    return ESRCH;
}
