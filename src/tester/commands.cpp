/*
 * Sends the vendor requests that the tester families share and polls for the end of those that
 * take time. Download_Tester_Task sends and starts a task, and Wait_Tester_Not_Busy then follows
 * it with a pause before each poll and the stop window up. Where a request does not apply to the
 * tester, most functions skip it and report success, so a caller cannot tell a skip from a
 * transfer; Download_Tester_Task reports false instead.
 */
#include "tester/commands.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/drive_offset.h"
#include "common/run_state.h"
#include "common/stop_window.h"
#include "platform/host.h"
#include "tester/config_words.h"
#include "tester/models.h"

namespace qmb {
namespace {

enum Request : uint8_t {
    Task_Block = 0x10,
    Start_Task = 0x13,
    Read_Busy = 0x14,
    Read_Status = 0x16,
    Load_Parameter = 0x18,
    Abort = 0x1A,
    Reset = 0xC2,
    Write_Drive_Word = 0xC7,
    Compensation_DAC_1 = 0xD2,
    Compensation_DAC_2 = 0xD3,
    Continue_Waveform = 0xD6,
    Begin_Reflash = 0xE3,
    End_Reflash = 0xE4,
};

constexpr size_t Task_Block_Bytes = 4000;
constexpr uint8_t Busy = 1;
constexpr auto Busy_Poll_Pause = 250ms;
/// A tester that misses this many polls in a row is gone.
constexpr int Max_Failed_Polls = 3;
/// A parameter is taken within a few polls. A tester that stays busy for this many has hung.
constexpr int Max_Parameter_Polls = 1000;

bool Write_Compensation_DAC(Request dac, int32_t value)
{
    return Tester_Vendor_Write({.request = dac, .value = Fast_Waveform_Mode, .index = static_cast<uint16_t>(value)});
}

/// Nothing when the transfer failed. Byte 1 is the sequencer's state.
std::optional<std::array<uint8_t, 2>> Read_Tester_Status()
{
    std::array<uint8_t, 2> status{};
    return Tester_Vendor_Read({Read_Status}, status) ? std::optional(status) : std::nullopt;
}

} // namespace

void Send_Tester_Reset(Device_Index device)
{
    // A set-up marks a word that equals the last one sent, and the tester then leaves its relays
    // alone. If the words outlived the reset, the next set-up could mark one as unchanged that the
    // tester no longer holds.
    Forget_Config_Words();
    Tester_Vendor_Write({Reset}, {}, device);
}

void Reset_Tester_Device(Device_Index device)
{
    if (Has_Sequencer())
        Send_Tester_Reset(device);
}

void Reflash_Tester(Device_Index device)
{
    if (!Has_Sequencer())
        return;
    Tester_Vendor_Write({Begin_Reflash}, {}, device);
    platform::Sleep(4000ms);
    Tester_Vendor_Write({End_Reflash}, {}, device);
}

bool Download_Tester_Task(Const_Bytes stream)
{
    if (!Has_Sequencer())
        return false;
    // A stream of 9000 bytes goes out as 4000, 4000 and 1000 bytes with index 0, 1 and 1, so index
    // 0 marks the first block. A failed block ends the download before the task is started.
    for (size_t sent = 0; sent < stream.size(); sent += Task_Block_Bytes) {
        const Const_Bytes block = stream.subspan(sent, std::min(Task_Block_Bytes, stream.size() - sent));
        if (!Tester_Vendor_Write({.request = Task_Block, .index = sent != 0}, block))
            return false;
    }
    return Tester_Vendor_Write({.request = Start_Task, .index = 1});
}

Wait_Outcome Wait_Tester_Not_Busy(std::chrono::milliseconds longest)
{
    if (!Has_Sequencer())
        return Wait_Outcome::Done;

    Stop_Window::Begin_Wait();
    // Each poll waits its pause first, so that these polls take at least the longest wait.
    const int64_t most_polls = longest / Busy_Poll_Pause + 1;
    // For a longest wait of 10 s there are 41 polls, which take at least 10.25 s. Only failures in
    // a row count: one answer, even a busy one, sets the count back to 0.
    for (int64_t poll = 0, failed_polls = 0; failed_polls < Max_Failed_Polls; ++poll) {
        if (poll == most_polls)
            return Wait_Outcome::Timed_Out;
        platform::Sleep(Busy_Poll_Pause);
        const std::optional<uint8_t> state = Tester_Vendor_Read_Byte({Read_Busy});
        // Looked at before the state, so a stop pressed during the last poll counts as stopped and
        // not as done.
        if (Stop_Window::Stop_Pressed())
            return Wait_Outcome::Stopped;
        if (state && *state != Busy)
            return Wait_Outcome::Done;
        failed_polls = state ? 0 : failed_polls + 1;
    }
    return Wait_Outcome::Failed;
}

bool Load_Tester_Parameter_And_Wait(uint32_t value)
{
    if (!Has_Sequencer())
        return true;
    // The high half travels as the request's value and the low half as its index: 0x00012345 is
    // sent as 0x0001 and 0x2345.
    const Vendor_Request load{Load_Parameter, static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)};
    if (!Tester_Vendor_Write(load))
        return false;
    // Polled without a pause: the tester answers busy only while it copies the value.
    for (int poll = 0, failed_polls = 0; poll < Max_Parameter_Polls && failed_polls < Max_Failed_Polls; ++poll) {
        const auto status = Read_Tester_Status();
        if (status && (*status)[1] != Busy)
            return true;
        failed_polls = status ? 0 : failed_polls + 1;
    }
    return false;
}

bool Abort_Tester_Sequence()
{
    return !Has_Sequencer() || Tester_Vendor_Write({Abort});
}

bool Takes_Continue_Command(int32_t family)
{
    switch (family) {
    case Family_45:
    case Family_48:
    case Family_70:
    case Family_80:
    case Family_90:
    case Family_100:
    case Family_101:
    case Family_102:
    case Family_103:
        return true;
    default:
        return false;
    }
}

bool Send_Tester_Command_D6()
{
    return !Takes_Continue_Command(Tester_Family) || Tester_Vendor_Write({Continue_Waveform});
}

bool Write_Tester_Config_Word(uint32_t word)
{
    return Tester_Vendor_Write({.request = Write_Drive_Word, .index = static_cast<uint16_t>(word)});
}

bool Set_Drive_To_Rest_Level()
{
    if (!Has_Sequencer())
        return true;
    const Tester_Capability_Record& tester = Selected_Capabilities();
    // The code for 0 V has to cancel the calibrated offset. With an offset of 3 it is 0xFFFFFFFD;
    // an XOR of 0x8000 and a mask of 0xFFFF would make that 0x7FFD. The mask comes after the XOR
    // and before the integrator's bits are added, so that the high bits of a negative code cannot
    // reach them.
    const uint32_t zero_volts = -static_cast<uint32_t>(Drive_Offset);
    const uint32_t word = ((zero_volts ^ tester.Drive.DAC_XOR) & tester.Drive.DAC_Mask) | tester.Integrator_Closed_Bits;
    return Write_Tester_Config_Word(Has_Reversed_Buses() ? Reverse_Bits_In_Bytes(word) : word);
}

bool Write_Compensation_DAC_1(int32_t value)
{
    return Write_Compensation_DAC(Compensation_DAC_1, value);
}

bool Write_Compensation_DAC_2(int32_t value)
{
    const bool fitted = Family_Is(Family_48, Family_50, Family_51, Family_60, Family_80, Family_90);
    // A tester without the second DAC gives true here, and nothing is sent.
    return !(fitted || Is_Full_Size_Tester()) || Write_Compensation_DAC(Compensation_DAC_2, value);
}

} // namespace qmb
