/*
 * Turns the fuzzer's bytes into numbers, texts and damage to records. Everything is drawn through
 * Take, which moves a single position forward and gives less than was asked for at the end, so no
 * read fails and missing bytes count as zero. The ranges of the form bytes are part of what a
 * stored input means: changing them changes every input that passes through them.
 */
#include "tests/fuzz/targets/input.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace qmb::fuzz {
namespace {

/// A negative place counts from the end, so that both ends of a long record are within easy reach.
template <typename Field>
void Put(std::span<std::byte> record, int16_t place, Field value)
{
    // Only whole fields count, so a record shorter than one is left alone. With 10 fields, place
    // -1 gives (-1 + 10) % 10, the last.
    const auto fields = static_cast<int>(record.size() / sizeof value);
    if (fields != 0)
        std::memcpy(&record[(place % fields + fields) % fields * sizeof value], &value, sizeof value);
}

} // namespace

std::span<const uint8_t> Input::Take(size_t count)
{
    const auto taken = rest_.first(std::min(count, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return taken;
}

uint64_t Input::Unsigned(size_t width)
{
    uint64_t value = 0;
    int shift = 0;
    for (const uint64_t byte : Take(width)) {
        value |= byte << shift;
        shift += 8;
    }
    return value;
}

// The first byte picks the form, and its low bits the detail. For example, 0x41 followed by 5
// gives 5 times 10, or 50. The largest product, -128 times 10,000,000, still fits in 32 bits.
int32_t Input::Integer()
{
    constexpr int32_t edges[] = {INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, -1, 0x7FFF, 0x8000, 0xFFFF};
    constexpr int64_t scales[] = {1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 10'000'000};

    const uint8_t form = Byte();
    const size_t detail = form % 8;
    if (form < 0x40)
        return form % 16;
    if (form < 0x80)
        return static_cast<int32_t>(static_cast<int8_t>(Byte()) * scales[detail]);
    if (form < 0xC0)
        return edges[detail];
    return form < 0xE0 ? static_cast<int16_t>(Unsigned(2)) : static_cast<int32_t>(Unsigned(4));
}

double Input::Real()
{
    using Limits = std::numeric_limits<double>;
    constexpr double edges[] = {Limits::quiet_NaN(),
                                Limits::infinity(),
                                -Limits::infinity(),
                                Limits::max(),
                                Limits::lowest(),
                                Limits::denorm_min(),
                                1e18,
                                -0.0};
    constexpr double scales[] = {1, 1e-1, 1e-2, 1e-3, 1e-6, 10, 100, 1000};

    // Read in a statement of its own, because Integer reads further bytes in the expression below.
    const uint8_t form = Byte();
    if (form < 0xC0)
        return Integer() * scales[form % 8];
    return form < 0xF0 ? edges[form % 8] : std::bit_cast<double>(Unsigned(8));
}

std::vector<uint8_t> Input::Bytes()
{
    const auto bytes = Take(Byte());
    return {bytes.begin(), bytes.end()};
}

std::string Input::Text()
{
    const auto bytes = Take(Byte());
    return {bytes.begin(), bytes.end()};
}

std::string Input::Rest()
{
    const auto bytes = Take(rest_.size());
    return {bytes.begin(), bytes.end()};
}

void Input::Scribble_On(std::span<std::byte> record)
{
    for (size_t left = Below(8); left > 0; --left) {
        const size_t form = Below(8);
        // Places count fields, not bytes. One byte reaches 128 fields back or 127 forward; form 7
        // spends two bytes to reach further, and then writes a single byte.
        const auto place = static_cast<int16_t>(form == 7 ? Unsigned(2) : static_cast<int8_t>(Byte()));
        if (form < 5)
            Put(record, place, Integer());
        else if (form == 5)
            Put(record, place, Real());
        else
            Put(record, place, Byte());
    }
}

} // namespace qmb::fuzz
