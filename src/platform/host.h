// What the tester side needs of the process it lives in: waiting, message boxes, the stop window, firmware files.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qmb {

using namespace std::chrono_literals;

namespace platform {

void Sleep(std::chrono::milliseconds duration);

enum class Icon { None, Warning };

/// Shows a box without an owner and returns when the user has closed it. `caption` may be null.
void Show_Message(const char* text, const char* caption, Icon icon);

/// The whole content of a firmware file, or nothing when it cannot be read.
std::optional<std::string> Read_Firmware_File(const std::string& path);

} // namespace platform
} // namespace qmb

// The stop window, which halt.dll shows.
extern "C" {
void set_stop_lbl(const char* label);
void set_stopped(uint8_t* stop_requested);
void start_stop();
void update_stop();
void stop_stop();
}
