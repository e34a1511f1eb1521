// Words and records in the boards' identity memories, which are reached a byte at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "accessories/bus/device_keys.h"

namespace qmb {

struct Board_Word {
    enum Outcome {
        Read,
        Absent,  ///< Nothing answered, as when no board is attached.
        Garbled, ///< Only some of its bytes arrived.
    };

    int32_t value = 0; ///< 0 unless it was read.
    Outcome outcome = Read;
};

struct Memory_Place {
    int32_t channel;
    Device_Key key;
    size_t address = 0;

    [[nodiscard]] Memory_Place operator+(size_t offset) const { return {channel, key, address + offset}; }
};

Board_Word Read_ID_Memory_Word(Memory_Place place);
/// Reads every word. False when one of them could not be read.
bool Read_ID_Memory_Words(Memory_Place place, std::span<int32_t> words);
/// Stops at the first byte that cannot be written.
bool Write_ID_Memory_Words(Memory_Place place, std::span<const int32_t> words);

template <typename Record>
using Words_Of = std::array<int32_t, sizeof(Record) / sizeof(int32_t)>;

template <typename Record>
bool Read_ID_Memory_Record(Memory_Place place, Record& record)
{
    Words_Of<Record> words{};
    const bool complete = Read_ID_Memory_Words(place, words);
    record = std::bit_cast<Record>(words);
    return complete;
}

template <typename Record>
bool Write_ID_Memory_Record(Memory_Place place, const Record& record)
{
    return Write_ID_Memory_Words(place, std::bit_cast<Words_Of<Record>>(record));
}

} // namespace qmb
