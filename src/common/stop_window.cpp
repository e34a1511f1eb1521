/*
 * Shares one request byte with the host's stop window and keeps a flag for whether a wait has it
 * up: Begin_Wait arms both, Stop_Pressed polls, and Close_If_Open ends a wait that nobody stopped.
 */
#include "common/stop_window.h"

#include "common/host_options.h"
#include "common/load_state.h"
#include "platform/host.h"

namespace qmb::Stop_Window {
namespace {

uint8_t Stop_Requested = 0; // The window writes it.
bool Stop_Window_Open = false;
const Load_State State{Stop_Requested, Stop_Window_Open};

} // namespace

void Set_Label(const char* label)
{
    set_stop_lbl(label);
}

void Begin_Wait()
{
    // Cleared even when the window stays up, so that a press from an earlier wait cannot end this
    // one.
    Stop_Requested = 0;
    if (!Stop_Window_Enabled || Stop_Window_Open)
        return;
    set_stopped(&Stop_Requested);
    start_stop();
    Stop_Window_Open = true;
}

bool Stop_Pressed()
{
    if (!Stop_Window_Open)
        return false;
    update_stop();
    if (Stop_Requested == 0)
        return false;
    Stop_Window_Open = false;
    return true;
}

void Close_If_Open()
{
    if (Stop_Window_Open && Stop_Requested == 0)
        Close();
}

void Close()
{
    Stop_Window_Open = false;
    stop_stop();
}

} // namespace qmb::Stop_Window
