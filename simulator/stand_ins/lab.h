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
/** On the sample of the second tester, which has no amplifiers. */
double Lab_Second_Sample_Volts(void);
/** Devices and device lists that are open. */
int Lab_Open_Handles(void);

/** Plugs in, before the library is loaded, what has outputs beside the first tester's drive: a type-2300 board on its
 * bus (channel 1) and another on its amplifier port (channel 2), the LCR meter on its bus, and the temperature chamber.
 * The rest of these functions ask them. */
void Lab_Plug_Every_Output(void);
/** The route that connects the board of channel 1 or 2 to the sample, or 0. */
int Lab_Live_Route(int channel);
/** The code of the LCR meter's DAC for Vout1 or Vout2, signed: one count is 1 mV. */
int Lab_LCR_Vout_Code(int output);
/** The output register of the LCR meter's relay expander. */
int Lab_LCR_Relays(void);
/** In degrees Celsius; -273 while the heater is off. */
double Lab_Chamber_Set_Point(void);

#ifdef __cplusplus
}

namespace sim {
class World;
/// The world with the laboratory's instruments plugged in, and its clock set to the real time.
World& Lab();
} // namespace sim
#endif

#endif
