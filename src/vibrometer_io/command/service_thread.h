#pragma once

#include "platform/system/worker.h"

#include <exception>
#include <mutex>
#include <optional>

namespace Vibrometer::IO {

/// Work that goes on until it is told to end.
class IService {
public:
    virtual ~IService() = default;

    /// Blocks until Stop has been called or the work has ended.
    virtual void Run() = 0;

    /// Makes Run return soon. Any other thread may call it.
    virtual void Stop() = 0;

    /// Receives, on the service's thread, the failure that ended Run.
    virtual void ReportError(const std::exception& error) = 0;
};

/// The thread on which a service runs. The service must outlive it.
class ServiceThread {
public:
    explicit ServiceThread(IService& service) : service_(service) {}
    ~ServiceThread();

    /// Returns once the thread runs. A service that has been started, even one that has ended, is left as it is.
    void Start();

    /// Stops the service, if it has been started, and waits for it. Safe under the loader lock.
    void Stop();

private:
    void RunService() noexcept;
    void EndWorker();

    IService& service_;
    std::optional<qmb::platform::Worker> worker_;
    std::mutex mutex_;
};

} // namespace Vibrometer::IO
