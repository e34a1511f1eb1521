// What a measurement task asks of the amplifiers before it runs, between its passes and at its end.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/error.h"

namespace qmb {

/// Whether the internal amplifier may be used.
Error::Code Check_Amplifier_Ready_For_Task(const Tester_Request_Block& request);

// Both check the voltage and select the route. They may lower the request's level, and set its channel and route.
// False: Error_Code says why, and the caller releases the amplifiers.
bool Prepare_Amplifier_For_Task(Tester_Request_Block& request, int32_t largest_drive_code);
bool Prepare_Amplifier_For_DC_Task(Tester_Request_Block& request, int32_t largest_drive_code);

/// True: stop, and Error_Code says why.
bool Check_Amplifier_Fault_During_Task(Tester_Request_Block& request);

/// After auto-amplification has changed the request's level: limits it, or selects the route that it needs.
/// False: the route is not ready, Error_Code says why, and the level is 0.
bool Clamp_Amplifier_Voltage(Tester_Request_Block& request);

/// Selects route 3 of the request's channel. False: Error_Code says why.
bool Run_Amplifier_Route_Control(Tester_Request_Block& request);

/// The task goes through an external route, so the amplifiers are to be released at its end.
bool Uses_External_Route(const Tester_Request_Block& request);
/// Idles the request's channel, then the internal amplifier.
void Release_Amplifiers(const Tester_Request_Block& request);

} // namespace qmb
