#include "vibrometer_io/command/priority_boost.h"

#include "platform/system/priority.h"

#include <mutex>

namespace Vibrometer::IO {
namespace {

namespace platform = qmb::platform;

const uint32_t PriorityClassAtLoad = platform::Process_Priority_Class();
std::mutex BoostMutex;
int BoostCount = 0;

} // namespace

PriorityBoost::PriorityBoost() : threadPriority_(platform::Thread_Priority())
{
    const std::scoped_lock lock(BoostMutex);
    ++BoostCount;
    platform::Set_Thread_Priority(platform::Time_Critical_Thread_Priority);
    platform::Set_Process_Priority_Class(platform::High_Priority_Class);
}

PriorityBoost::~PriorityBoost()
{
    const std::scoped_lock lock(BoostMutex);
    platform::Set_Thread_Priority(threadPriority_);
    if (--BoostCount == 0)
        platform::Set_Process_Priority_Class(PriorityClassAtLoad);
}

} // namespace Vibrometer::IO
