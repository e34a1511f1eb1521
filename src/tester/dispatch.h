// What each family does in its own way: timebase, signal path and ranges. Each call serves the selected tester.
#pragma once

#include <cstdint>
#include <optional>

#include "QMB_USB_Driver.h"
#include "common/error.h"
#include "tester/levels.h"
#include "tester/task_header.h"

namespace qmb {

/// What a segment's timebase is loaded with for a time per word.
int32_t Get_Timebase_Divisor(int32_t period, bool fast_clock);
/// The same for an output that runs until it is cancelled.
int32_t Get_Timebase_Divisor_Variant(int32_t period, bool fast_clock);

// The small testers' start-up may turn to a tester of another family without choosing the family again. The routines
// that Tester_Family then chooses are another family's: they would count its clock in a unit that this tester's
// record may not have (a division by 0), and switch a signal path that this tester does not have.

/// Whether the family's routines drive the selected tester as those of its own family do.
bool Family_Serves_Selected_Tester();
/// Whether an output's timebase is that of the selected tester. Its set-up goes by the tester's record anyway.
bool Output_Timebase_Serves_Selected_Tester();
/// Whether the selected tester is told to go on with a waveform, or not, as its own family is.
bool Continue_Command_Serves_Selected_Tester();

/// False for a period that overflows the 24-bit divisor of families 48 and 100 to 103.
bool Period_Fits_Timebase(int32_t period);

/// Resets the selected tester on the families that take a reset between runs, which also forgets the option and range
/// words that it was last sent; the others are sent nothing.
void Reset_Current_Tester_If_Supported();

// The three set-ups switch the signal path for the request's level, which they may change. They return a fault of the
// test head, or Error::Download_Failed for a transfer that failed; the request's Error_Code is the caller's.

/// For a measured run.
Header_Setup Setup_Task_Header(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header);
/// For a DC bias or a waveform. `pass_flag` is whether the header mode is other than 0.
Error::Code Setup_Task_Options(Tester_Request_Block& request, Task_Header& header, bool pass_flag);
/// For the low-resistance ranges. Nothing on a family without those ranges, which is Error::Range_Config_Unsupported.
std::optional<Header_Setup> Setup_Range_Config(Tester_Request_Block& request, Task_Header& header);

/// A full scale of the record as it reaches the sample: family 70's test head takes a share of it.
int32_t Effective_Drive_Full_Scale(int32_t full_scale);

/// What the status byte of the read-back means.
Error::Code Decode_Run_Status(uint8_t status);

} // namespace qmb
