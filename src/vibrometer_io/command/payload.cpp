#include "vibrometer_io/command/payload.h"

#include <sstream>

namespace Vibrometer::IO {

std::string DumpPayload(std::span<const uint8_t> bytes)
{
    constexpr size_t MaxDumpedBytes = 1001;

    std::ostringstream dump;
    for (const unsigned byte : bytes.first(std::min(bytes.size(), MaxDumpedBytes)))
        dump << "0x" << std::hex << byte << ' ';
    if (bytes.size() > MaxDumpedBytes)
        dump << "...";
    return dump.str();
}

} // namespace Vibrometer::IO
