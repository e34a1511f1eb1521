// Waiting, message boxes and files on Windows. The stop window is imported from halt.dll.
#include "platform/host.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <memory>

namespace qmb::platform {

void Sleep(std::chrono::milliseconds duration)
{
    // A negative time must not turn into Windows' "for ever".
    ::Sleep(duration.count() > 0 ? static_cast<DWORD>(duration.count()) : 0);
}

void Show_Message(const char* text, const char* caption, Icon icon)
{
    MessageBoxA(nullptr, text, caption, icon == Icon::Warning ? MB_ICONWARNING : MB_OK);
}

std::optional<std::string> Read_Firmware_File(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return {};
    std::string content;
    std::array<char, 4096> block{};
    while (const size_t count = std::fread(block.data(), 1, block.size(), file.get()))
        content.append(block.data(), count);
    return content;
}

} // namespace qmb::platform
