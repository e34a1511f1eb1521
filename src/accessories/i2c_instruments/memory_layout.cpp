/*
 * Copies fields between a record and a memory image, at the positions that a layout gives.
 */
#include "accessories/i2c_instruments/memory_layout.h"

#include <algorithm>

namespace qmb {

void Memory_Field::Load(Const_Bytes memory) const
{
    // The image must reach to the field's end, as subspan does not check: a 16-byte text at 20
    // needs at least 36 bytes.
    std::ranges::copy(memory.subspan(position_, bytes_.size()), bytes_.begin());
    if (terminator_ != nullptr)
        *terminator_ = '\0';
}

void Memory_Field::Store(Bytes memory) const
{
    std::ranges::copy(bytes_, memory.subspan(position_, bytes_.size()).begin());
}

void Unpack(const Memory_Layout& layout, Const_Bytes memory)
{
    for (const Memory_Field& field : layout)
        field.Load(memory);
}

std::vector<uint8_t> Pack(const Memory_Layout& layout, size_t size)
{
    std::vector<uint8_t> memory(size);
    for (const Memory_Field& field : layout)
        field.Store(memory);
    return memory;
}

} // namespace qmb
