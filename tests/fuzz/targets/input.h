// A fuzzer's bytes, read as choices and values. Zeros give the ordinary case, and so does reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace qmb::fuzz {

/// The order in which a call's arguments are evaluated differs between compilers, and the corpus must mean the same
/// to all of them: read at most once in an expression, or within braces.
class Input {
public:
    explicit Input(std::span<const uint8_t> bytes) : rest_(bytes) {}

    [[nodiscard]] bool Ended() const { return rest_.empty(); }

    uint8_t Byte() { return static_cast<uint8_t>(Unsigned(1)); }
    bool Flag() { return (Byte() & 1) != 0; }
    /// `bound` is at most 256.
    size_t Below(size_t bound) { return Byte() % bound; }
    /// So many bytes, the lowest first.
    uint64_t Unsigned(size_t width);

    template <typename Table>
    const auto& One_Of(const Table& table)
    {
        return table[Below(std::size(table))];
    }

    /// Mostly small, round or at the edge of a type.
    int32_t Integer();
    /// Mostly of a size that volts and hertz have; also huge, tiny, infinite or not a number.
    double Real();
    /// Up to 255 of them, after their count.
    std::vector<uint8_t> Bytes();
    std::string Text();
    std::string Rest();

    /// Overwrites a few bytes, integers or doubles of a record.
    void Scribble_On(std::span<std::byte> record);

    template <typename Record>
    Record& Scribble_On(Record& record)
    {
        Scribble_On(std::span<std::byte>(reinterpret_cast<std::byte*>(&record), sizeof record));
        return record;
    }

private:
    std::span<const uint8_t> Take(size_t count);

    std::span<const uint8_t> rest_;
};

} // namespace qmb::fuzz
