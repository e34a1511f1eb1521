// What a measurement task asks of the amplifiers before it runs, between its passes and at its end.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/error.h"

namespace qmb {

/// Whether the internal amplifier may be used.
Error::Code Check_Amplifier_Ready_For_Task(const Tester_Request_Block& request);

// Each of these returns what went wrong, and leaves the request's Error_Code to its caller.

// Both check the voltage and select the route. They may lower the request's level, and set its channel and route.
// On a failure the caller releases the amplifiers.
Error::Code Prepare_Amplifier_For_Task(Tester_Request_Block& request, int32_t largest_drive_code);
Error::Code Prepare_Amplifier_For_DC_Task(Tester_Request_Block& request, int32_t largest_drive_code);

/// A fault that stops the task.
Error::Code Check_Amplifier_Fault_During_Task(const Tester_Request_Block& request);

/// After auto-amplification has changed the request's level: limits it, or selects the route that it needs. A route
/// that is not ready leaves the level at 0.
Error::Code Clamp_Amplifier_Voltage(Tester_Request_Block& request);

/// Selects route 3 of the request's channel.
Error::Code Run_Amplifier_Route_Control(const Tester_Request_Block& request);

/// The task goes through an external route, so the amplifiers are to be released at its end.
bool Uses_External_Route(const Tester_Request_Block& request);
/// Idles the request's channel, then the internal amplifier.
void Release_Amplifiers(const Tester_Request_Block& request);

} // namespace qmb
