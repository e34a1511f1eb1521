#include "vibrometer_io/command/service_thread.h"

#include <system_error>

namespace Vibrometer::IO {

ServiceThread::~ServiceThread()
{
    EndWorker();
}

void ServiceThread::Start()
{
    const std::scoped_lock lock(mutex_);
    if (!worker_)
        worker_.emplace([this] { RunService(); });
}

void ServiceThread::Stop()
{
    const std::scoped_lock lock(mutex_);
    if (worker_ && worker_->Is_Calling_Thread())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    EndWorker();
}

void ServiceThread::RunService() noexcept
{
    try {
        try {
            service_.Run();
        } catch (const std::exception& error) {
            service_.ReportError(error);
        }
    } catch (...) {
        // There is nobody left to tell, and the host's process must live on.
    }
}

void ServiceThread::EndWorker()
{
    if (!worker_)
        return;
    service_.Stop();
    worker_.reset();
}

} // namespace Vibrometer::IO
