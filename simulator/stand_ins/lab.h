/* What a test host can ask simulated_lab.dll, which holds the instruments behind the stand-in DLLs. */
#ifndef SIMULATED_LAB_H
#define SIMULATED_LAB_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Whether the log holds an event whose text starts like this. */
bool Lab_Has_Seen(const char* event);
void Lab_Forget_Log(void);
/** On the sample of the first tester, just now. */
double Lab_Sample_Volts(void);
/** Devices and device lists that are open. */
int Lab_Open_Handles(void);

#ifdef __cplusplus
}

namespace sim {
class World;
/// The world with the laboratory's instruments plugged in, and its clock set to the real time.
World& Lab();
} // namespace sim
#endif

#endif
