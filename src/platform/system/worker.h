// A thread that can be waited for even while the library is being unloaded.
#pragma once

#include <functional>
#include <memory>

namespace qmb::platform {

class Worker {
public:
    /// Runs `body`, which must not throw, on a thread of its own, and returns once that thread is running.
    explicit Worker(std::function<void()> body);

    /// Waits until the body has returned and its thread is executing none of this library's code any more.
    ~Worker();

    bool Is_Calling_Thread() const;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

/// Whether the process is ending and the system has already killed every other thread, wherever it stood.
bool Other_Threads_Were_Killed();

} // namespace qmb::platform
