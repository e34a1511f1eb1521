// Where the fields of a record lie in an instrument's memory. One layout serves reading and writing alike.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.h"

namespace qmb {

static_assert(std::endian::native == std::endian::little, "words are copied as they lie in the instruments' memories");

class Memory_Field {
public:
    /// A word, or a record or array of words.
    template <typename Words>
    Memory_Field(size_t position, Words& words)
        : position_(position), bytes_(reinterpret_cast<uint8_t*>(&words), sizeof words)
    {
    }

    /// A text of 16 characters, which only the record terminates.
    template <size_t Size>
    Memory_Field(size_t position, char (&text)[Size])
        : position_(position), bytes_(reinterpret_cast<uint8_t*>(text), Text_Length), terminator_(&text[Text_Length])
    {
        static_assert(Size > Text_Length);
    }

    void Load(Const_Bytes memory) const;
    void Store(Bytes memory) const;

private:
    static constexpr size_t Text_Length = 16;

    size_t position_;
    Bytes bytes_;
    char* terminator_ = nullptr;
};

using Memory_Layout = std::vector<Memory_Field>;

/// Fills the fields from an image of the memory.
void Unpack(const Memory_Layout& layout, Const_Bytes memory);
/// An image of the memory, with zeros between the fields.
std::vector<uint8_t> Pack(const Memory_Layout& layout, size_t size);

} // namespace qmb
