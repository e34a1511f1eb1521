#include "platform/system/worker.h"

#include <bit>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <future>
#include <thread>
#endif

namespace qmb::platform {

#ifdef _WIN32

namespace {

[[noreturn]] void Throw_Last_Error(const char* action)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), action);
}

using Event = std::unique_ptr<void, decltype(&CloseHandle)>;

Event Make_Event()
{
    Event event(CreateEventA(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    if (!event)
        Throw_Last_Error("create event");
    return event;
}

} // namespace

// A thread cannot end while another one holds the loader lock, so joining it during the unload would hang; and a
// signal that it gives itself comes a few instructions too early, while it still runs code about to be unmapped.
// A thread borrowed from the system's pool need not end, and the system signals once the callback has returned.
struct Worker::Thread {
    explicit Thread(std::function<void()> work) : body(std::move(work))
    {
        if (!TrySubmitThreadpoolCallback(Run, this, nullptr))
            Throw_Last_Error("start thread");
        WaitForSingleObject(running.get(), INFINITE);
    }

    ~Thread() { WaitForSingleObject(returned.get(), INFINITE); }

    static void CALLBACK Run(PTP_CALLBACK_INSTANCE instance, void* context)
    {
        auto& thread = *static_cast<Thread*>(context);
        CallbackMayRunLong(instance);
        SetEventWhenCallbackReturns(instance, thread.returned.get());
        thread.id = GetCurrentThreadId();
        SetEvent(thread.running.get());
        thread.body();
    }

    std::function<void()> body;
    Event running = Make_Event();
    Event returned = Make_Event();
    DWORD id = 0;
};

bool Worker::Is_Calling_Thread() const
{
    return thread_->id == GetCurrentThreadId();
}

bool Other_Threads_Were_Killed()
{
    // Looked up by name, because ntdll's import library would also stand in for parts of the C runtime.
    const FARPROC address = GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlDllShutdownInProgress");
    return address && std::bit_cast<BOOLEAN(NTAPI*)()>(address)();
}

#else

struct Worker::Thread {
    explicit Thread(std::function<void()> body)
        : thread([this, body = std::move(body)] {
              running.set_value();
              body();
          })
    {
        has_begun.wait();
    }

    std::promise<void> running;
    std::future<void> has_begun = running.get_future();
    std::jthread thread;
};

bool Worker::Is_Calling_Thread() const
{
    return thread_->thread.get_id() == std::this_thread::get_id();
}

bool Other_Threads_Were_Killed()
{
    return false;
}

#endif

Worker::Worker(std::function<void()> body) : thread_(std::make_unique<Thread>(std::move(body))) {}

Worker::~Worker() = default;

} // namespace qmb::platform
