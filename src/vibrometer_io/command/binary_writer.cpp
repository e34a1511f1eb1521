#include "vibrometer_io/command/binary_writer.h"

namespace Vibrometer::IO {

void BinaryWriter::Append(std::span<const std::byte> bytes)
{
    const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
    target_.insert(target_.end(), first, first + bytes.size());
}

} // namespace Vibrometer::IO
