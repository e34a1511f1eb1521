/*
 * Converts between 32-bit words and low-byte-first memory, and models an expander whose reads
 * depend on the register that the last write selected.
 */
#include "simulator/amplifiers/parts.h"

namespace sim {

Bytes Bytes_Of(const Words& words)
{
    Bytes bytes;
    for (const int32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    }
    return bytes;
}

Words Words_In(const Bytes& memory, size_t address, size_t count)
{
    Words words(count);
    // Byte k goes to bit 8 * (k % 4) of word k / 4, so 01 02 00 00 gives 0x0201. A range past the
    // end of the memory throws.
    for (size_t k = 0; k < 4 * count; ++k)
        words[k / 4] |= memory.at(address + k) << (8 * (k % 4));
    return words;
}

uint8_t Mirrored(uint8_t byte)
{
    uint8_t mirrored = 0;
    for (int bit = 0; bit < 8; ++bit)
        mirrored = mirrored << 1 | (byte >> bit & 1);
    return mirrored;
}

void IO_Expander::Write(const Bytes& data)
{
    // A single byte only selects the register for later reads; an empty write throws.
    pointer_ = data.at(0);
    if (data.size() == 2 && pointer_ == 1)
        output = data[1];
    if (data.size() == 2 && pointer_ == 3)
        inputs = data[1];
}

Bytes IO_Expander::Read(size_t /*length*/)
{
    return {pointer_ == 0 ? Pins() : pointer_ == 1 ? output : inputs};
}

} // namespace sim
