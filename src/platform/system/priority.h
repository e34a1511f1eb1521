// Scheduling priorities. Only Windows lets an ordinary process raise them: elsewhere these calls do nothing.
// A refusal is not reported, because the work goes on either way.
#pragma once

#include <cstdint>

namespace qmb::platform {

constexpr int Time_Critical_Thread_Priority = 15;
constexpr uint32_t High_Priority_Class = 0x80;

/// Of the calling thread.
int Thread_Priority();
void Set_Thread_Priority(int priority);

uint32_t Process_Priority_Class();
void Set_Process_Priority_Class(uint32_t priority_class);

} // namespace qmb::platform
