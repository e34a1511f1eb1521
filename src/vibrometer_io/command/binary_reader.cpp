#include "vibrometer_io/command/binary_reader.h"

#include <stdexcept>
#include <string>

namespace Vibrometer::IO {

void BinaryReader::ThrowOutOfRange(size_t count) const
{
    throw std::out_of_range("Reading binary data out of range. Index: " + std::to_string(position_) +
                            ". Bytes to read: " + std::to_string(count) +
                            ". Binary data size: " + std::to_string(data_.size()) + ". ");
}

} // namespace Vibrometer::IO
