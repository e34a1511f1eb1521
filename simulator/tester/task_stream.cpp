/*
 * Takes a downloaded byte stream apart into a Task, or yields nothing when the stream contradicts
 * itself. The parser first walks the counted sections to find the segment table and the trailer,
 * then builds the segments one by one. They draw their words from one shared cursor in the entry
 * section, so they have to be read in table order. Failed checks and reads past the end leave by
 * the same exception, which Parse_Task turns into the empty result.
 */
#include "simulator/tester/task_stream.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

constexpr size_t Header_Size = 24;
constexpr size_t Entry_Size = 3;
constexpr size_t Table_Row_Size = 30;
constexpr size_t Trailer_Row_Size = 5;

void Require(bool condition)
{
    if (!condition)
        throw std::out_of_range("malformed task");
}

uint32_t Little(const Bytes& stream, size_t at, size_t width)
{
    uint32_t value = 0;
    while (width-- > 0)
        value = value << 8 | stream.at(at + width);
    return value;
}

// Counts are stored high byte first, unlike the fields that Little reads: bytes 0x01 0x02 make
// 258.
size_t Count(const Bytes& stream, size_t at)
{
    return size_t{stream.at(at)} * 256 + stream.at(at + 1);
}

double Seconds_Per_Word(const Hardware& hardware, uint32_t divisor, bool fast_clock, bool output)
{
    switch (hardware.family) {
    case Family::F45:
    case Family::F46:
        return (divisor + 1.0) * 1e-6;
    case Family::F50:
    case Family::F51:
    case Family::F60:
        if (!fast_clock)
            return divisor * 250e-9;
        // Below 3, a measured divisor counts one more, so 2 and 3 both last 30 ns.
        return output ? divisor * 10e-6 : (divisor < 3 ? divisor + 1 : divisor) * 10e-9;
    default:
        // A full-size tester uses the low 24 bits only, and 0 still lasts one step: 39 gives 40 *
        // 25 ns = 1 µs.
        return hardware.Is_Full_Size() ? ((divisor & 0xFFFFFF) + 1.0) * 25e-9 : divisor * 250e-9;
    }
}

class Parser {
public:
    Parser(const Hardware& hardware, const Bytes& stream) : hardware_(hardware), stream_(stream) {}

    Task Parse()
    {
        Task task{.header_mode = stream_.at(2),
                  .range_word = Little(stream_, 3, 3),
                  .option_word = Little(stream_, 6, 3),
                  .level_byte = stream_.at(10),
                  .tag = stream_.at(18),
                  .entry_count = static_cast<int>(Count(stream_, Header_Size))};
        const size_t segments = Count(stream_, 0);
        const size_t entries_end = Skip_Section(Header_Size);
        // Two more counted sections are passed over unread. If both are empty and one segment has
        // 10 entries, the entries end at 56, the table starts at 60, the trailer at 90, and the
        // stream must be exactly 97 bytes long.
        const size_t table = Skip_Section(Skip_Section(entries_end));
        const size_t trailer = table + segments * Table_Row_Size;
        Require(Count(stream_, trailer) == segments && stream_.size() == trailer + 2 + segments * Trailer_Row_Size);

        for (size_t k = 0; k < segments; ++k)
            task.segments.push_back(
                Read_Segment(table + k * Table_Row_Size, trailer + 2 + k * Trailer_Row_Size, segments == 1));
        // Leads and points together must use up the entry section, with no entry left over or
        // borrowed from the next section.
        Require(next_entry_ == entries_end);
        return task;
    }

private:
    [[nodiscard]] size_t Skip_Section(size_t at) const { return at + 2 + Count(stream_, at) * Entry_Size; }

    [[nodiscard]] uint32_t Word_At(size_t at) const
    {
        const uint32_t word = Little(stream_, at, Entry_Size);
        return hardware_.Is_Mirrored() ? Mirror_Bytes(word) : word;
    }

    /// A clock that steps through several entries a point converts on the last of them.
    uint32_t Take_Word(size_t entries)
    {
        // With two entries a point, the first call moves the cursor from 26 to 32 and reads the
        // word at 29.
        next_entry_ += entries * Entry_Size;
        return Word_At(next_entry_ - Entry_Size);
    }

    Segment Read_Segment(size_t row, size_t trailer_row, bool alone)
    {
        Segment segment{.measured = stream_.at(row) != 0,
                        .fast_clock = stream_.at(row + 1) != 0,
                        .synchronised = stream_.at(row + 3) != 0};
        const bool has_lead = stream_.at(row + 7) != 0;
        // The trailer row repeats the first two bytes of the table row and its lead byte; a
        // mismatch rejects the whole task.
        Require(Little(stream_, trailer_row + 2, 2) == Little(stream_, row, 2) &&
                stream_.at(trailer_row + 4) == stream_.at(row + 7));

        const Point_Clock& clock = segment.fast_clock ? hardware_.fast_clock : hardware_.slow_clock;
        const size_t points = Count(stream_, trailer_row);
        // The table holds the point count shifted by the clock's count_base, modulo 65536; the
        // trailer holds it plain.
        Require(Little(stream_, row + 24, 2) == static_cast<uint16_t>(static_cast<int>(points) + clock.count_base));

        if (has_lead) {
            segment.lead_word = Take_Word(2);
            Require(segment.lead_word == Word_At(row + 9));
            segment.delay_seconds = Little(stream_, row + 12, 4) * (hardware_.Is_Mirrored() ? 20e-6 : 10e-6);
        }
        segment.seconds_per_word =
            Seconds_Per_Word(hardware_, Little(stream_, row + 16, 4), segment.fast_clock, alone && !segment.measured);
        segment.words.resize(points);
        std::ranges::generate(segment.words, [&] { return Take_Word(clock.entries_per_point); });
        return segment;
    }

    const Hardware& hardware_;
    const Bytes& stream_;
    size_t next_entry_ = Header_Size + 2;
};

} // namespace

std::optional<Task> Parse_Task(const Hardware& hardware, const Bytes& stream)
{
    try {
        return Parser(hardware, stream).Parse();
    } catch (const std::out_of_range&) {
        return {};
    }
}

uint32_t Mirror_Bytes(uint32_t word)
{
    uint32_t mirrored = 0;
    // XOR with 7 turns the position round inside its byte and keeps the byte: bit 0 goes to 7, bit
    // 8 to 15. Mirroring twice restores the low 24 bits.
    for (unsigned bit = 0; bit < 24; ++bit)
        mirrored |= (word >> bit & 1) << (bit ^ 7);
    return mirrored;
}

} // namespace sim
