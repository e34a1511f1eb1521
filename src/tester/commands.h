// The vendor requests that the tester families share. A family that lacks a request is not sent it.
#pragma once

#include <chrono>
#include <cstdint>

#include "common/bytes.h"
#include "tester/usb_link.h"

namespace qmb {

/// Also forgets the option and range words that the tester was last sent.
void Send_Tester_Reset(Device_Index device);
/// The same, but not on the sensor tester.
void Reset_Tester_Device(Device_Index device = Current_Tester_Index);
/// Has the tester rewrite its own logic, which takes four seconds.
void Reflash_Tester(Device_Index device);

/// Sends a task stream and starts it. False when a transfer failed or the tester has no sequencer.
bool Download_Tester_Task(Const_Bytes stream);

enum class Wait_Outcome { Done, Stopped, Failed, Timed_Out };

/// Waits for the end of the running task while the stop window is up, which it leaves for the caller to close. A
/// tester still busy after the longest wait has hung.
Wait_Outcome Wait_Tester_Not_Busy(std::chrono::milliseconds longest);

/// Hands the sequencer a 32-bit value and waits until it has taken it. False when a transfer failed, three polls in a
/// row failed, or the tester stayed busy.
bool Load_Tester_Parameter_And_Wait(uint32_t value);

/// False when a tester with a sequencer did not take it.
bool Abort_Tester_Sequence();
/// Whether the family's testers are told to go on with a running waveform.
bool Takes_Continue_Command(int32_t family);
/// Tells a running waveform to go on, on the families that take it. False when the transfer failed.
bool Send_Tester_Command_D6();

/// Puts the low 16 bits of a table word on the drive at once. False when the transfer failed.
bool Write_Tester_Config_Word(uint32_t word);
/// 0 V, with the integrator closed. False when the transfer failed.
bool Set_Drive_To_Rest_Level();

// False when the transfer failed. A family without the second DAC is not sent its value.
bool Write_Compensation_DAC_1(int32_t value);
bool Write_Compensation_DAC_2(int32_t value);

} // namespace qmb
