// The window from which the user stops a running measurement.
#pragma once

namespace qmb::Stop_Window {

/// The text of the window that is shown next.
void Set_Label(const char* label);
/// Starts a wait: forgets an earlier press, and shows the window if the host allows it and it is not up already.
void Begin_Wait();
/// Services the window. True when the user has pressed Stop, which also takes the window down.
bool Stop_Pressed();
/// Takes down a window that a wait has left up.
void Close_If_Open();
/// Takes the window down, whatever is known of it.
void Close();

} // namespace qmb::Stop_Window
