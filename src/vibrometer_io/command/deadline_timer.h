#pragma once

#include "vibrometer_io/command/communication_exception.h"

#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace Vibrometer::IO {

struct ReadResult {
    boost::system::error_code error;
    size_t count;

    /// The bytes read, or 0 if the deadline came first. Anything else is thrown.
    size_t CountOrTimeout() const
    {
        if (count == 0 && error != boost::asio::error::operation_aborted)
            throw CommunicationException(StatusCode::SystemError, "Failed to read: " + error.message());
        return count;
    }
};

/// Puts a time limit on a transport's reads, and runs them on the calling thread.
///
/// It must not use one of Asio's timers. On Windows the first of them starts a thread that the context's destructor
/// joins, and a communication that the host leaves open is destroyed under the loader lock, where no thread can end.
class DeadlineTimer {
public:
    /// onExpired cancels the pending read.
    DeadlineTimer(boost::asio::io_context& context, std::function<void()> onExpired)
        : context_(context), keepRunning_(context.get_executor()), onExpired_(std::move(onExpired))
    {
    }

    /// Sets the deadline of the reads that follow. Fractions of a millisecond are dropped.
    void Restart(float timeoutInSeconds)
    {
        constexpr float LongestMs = 4e9F;
        const auto ms = static_cast<int64_t>(std::clamp(timeoutInSeconds * 1000.0F, 0.0F, LongestMs));
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }

    bool Expired() const { return std::chrono::steady_clock::now() >= deadline_; }

    /// start begins one asynchronous read with the handler that it is given. Bytes that are already there are
    /// delivered even after the deadline.
    template <typename Start>
    ReadResult TimedRead(const Start& start)
    {
        result_.reset();
        start([this](const boost::system::error_code& error, size_t count) { result_ = {error, count}; });
        while (!result_ && !Expired())
            context_.run_one_until(deadline_);
        if (!result_)
            onExpired_();
        while (!result_)
            context_.run_one();
        return *result_;
    }

private:
    boost::asio::io_context& context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepRunning_;
    std::function<void()> onExpired_;
    std::chrono::steady_clock::time_point deadline_;
    std::optional<ReadResult> result_;
};

} // namespace Vibrometer::IO
