#include "accessories/amplifiers/id_memory.h"

#include "accessories/amplifiers/amp_interface.h"
#include "common/bytes.h"
#include "platform/host.h"

namespace qmb {
namespace {

constexpr size_t Word_Size = sizeof(int32_t);
constexpr auto Write_Cycle = 30ms;

bool Write_ID_Memory_Word(Memory_Place place, int32_t word)
{
    for (size_t k = Word_Size; k-- > 0;) {
        if (!Write_Amp_Interface_Byte(place.channel, place.key, place.address + k, Byte_Of(word, k)))
            return false;
        platform::Sleep(Write_Cycle);
    }
    platform::Sleep(Write_Cycle);
    return true;
}

} // namespace

Board_Word Read_ID_Memory_Word(Memory_Place place)
{
    std::array<uint8_t, Word_Size> bytes{};
    size_t arrived = 0;
    for (size_t k = 0; k < Word_Size; ++k) {
        if (const auto byte = Read_Amp_Interface_Byte(place.channel, place.key, place.address + k)) {
            bytes[k] = *byte;
            ++arrived;
        }
    }
    if (arrived < Word_Size)
        return {.outcome = arrived == 0 ? Board_Word::Absent : Board_Word::Garbled};
    return {.value = Load_LE<int32_t>(bytes)};
}

bool Read_ID_Memory_Words(Memory_Place place, std::span<int32_t> words)
{
    bool complete = true;
    for (size_t k = 0; k < words.size(); ++k) {
        const Board_Word word = Read_ID_Memory_Word(place + k * Word_Size);
        words[k] = word.value;
        complete &= word.outcome == Board_Word::Read;
    }
    return complete;
}

bool Write_ID_Memory_Words(Memory_Place place, std::span<const int32_t> words)
{
    for (size_t k = 0; k < words.size(); ++k) {
        if (!Write_ID_Memory_Word(place + k * Word_Size, words[k]))
            return false;
    }
    return true;
}

} // namespace qmb
