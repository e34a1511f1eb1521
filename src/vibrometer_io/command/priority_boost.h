#pragma once

namespace Vibrometer::IO {

/// For its lifetime the calling thread is time-critical. The process keeps the high priority class while any boost
/// lives, and then returns to the class that it had when the library was loaded.
class PriorityBoost {
public:
    PriorityBoost();
    ~PriorityBoost();
    PriorityBoost(const PriorityBoost&) = delete;
    PriorityBoost& operator=(const PriorityBoost&) = delete;

private:
    int threadPriority_;
};

} // namespace Vibrometer::IO
