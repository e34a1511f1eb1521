/*
 * Lays a Task_Description out as the bytes to download: header, entry count, the entries of the
 * segments, two empty point lists, a record per segment and a trailer. Check_Task_Fits must have
 * passed before, since serialising narrows counts to 16 bits and reads the first point of a
 * segment without asking. Plays_Lead and Segment_Clock decide for the count, the entries and the
 * records alike, which keeps these parts in agreement. Task_Stream_Layout stays behind for the
 * read-back.
 */
#include "measurement/task_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "common/bytes.h"
#include "common/host_options.h"
#include "tester/dispatch.h"
#include "tester/models.h"

namespace qmb {
namespace {

// Keeps the low 19 bits of a point, after any reversal for the bus; the control word of a lead is
// not masked.
constexpr uint32_t Point_Mask = 0x7FFFF;
constexpr uint8_t Lead_Entries = 2;
/// The sequencer has three point lists. Every task uses the first alone.
constexpr int Unused_Point_Lists = 2;

template <size_t Width>
void Append_LE(uint32_t value)
{
    for (size_t k = 0; k < Width; ++k)
        Task_Stream.push_back(Byte_Of(value, k));
}

// High byte first, unlike the numbers in a segment record: 300 goes out as 1, 44.
void Append_Count(size_t count)
{
    const auto word = static_cast<uint32_t>(count);
    Task_Stream.insert(Task_Stream.end(), {Byte_Of(word, 1), Byte_Of(word, 0)});
}

/// Where the entries of a segment go: its share of the stream, sized once, since a task has up to 32000 points.
class Entry_Writer {
public:
    // next_ points into Task_Stream, so nothing else may grow the stream while a writer is in use.
    // The entries asked for must cover all that is appended, because Append does not check for the
    // end.
    explicit Entry_Writer(size_t entries)
    {
        const size_t start = Task_Stream.size();
        Task_Stream.resize(start + entries * Entry_Bytes);
        next_ = Task_Stream.data() + start;
    }

    void Append(uint32_t entry, int32_t times)
    {
        for (int32_t k = 0; k < times; ++k) {
            Store_LE<Entry_Bytes>({next_, Entry_Bytes}, 0, entry);
            next_ += Entry_Bytes;
        }
    }

private:
    static constexpr size_t Entry_Bytes = 3;
    uint8_t* next_;
};

uint32_t As_Wired(uint32_t word, bool reversed = Has_Reversed_Buses())
{
    return reversed ? Reverse_Bits_In_Bytes(word) : word;
}

Sequencer_Clock Segment_Clock(const Task_Segment& segment)
{
    return Clock_Of(Selected_Capabilities(), segment.fast_clock);
}

// A lead whose delay count is 0 gets no entries, although the segment record still states a lead
// length of two.
bool Plays_Lead(const Task_Segment& segment)
{
    return segment.has_lead && segment.delay_count != 0;
}

int64_t Entry_Count(const Task_Description& task)
{
    // Summed in 64 bits, so that Check_Task_Fits sees a total too large for the stream. With 2
    // repeats, 100 points and a lead make 200 + 2 = 202.
    int64_t entries = 0;
    for (const Task_Segment& segment : task.segments)
        entries += (Plays_Lead(segment) ? Lead_Entries : 0) +
                   int64_t{Segment_Clock(segment).repeats} * std::ssize(segment.points);
    return entries;
}

void Append_Header(const Task_Description& task)
{
    Task_Header& header = Next_Task_Header;
    Store_BE<2>(header.segment_count, 0, static_cast<uint32_t>(task.segments.size()));
    header.mode = static_cast<uint8_t>(task.header_mode);
    header.tag = static_cast<uint8_t>(task.tag);
    // The first task after a set-up gets 0 and uses up the flag; later ones get 1 until the next
    // set-up.
    header.same_setup = std::exchange(Task_Setup_Pending, false) ? 0 : 1;

    const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(Task_Header)>>(header);
    // This replaces the previous task's bytes, so the header has to be written before anything
    // else.
    Task_Stream.assign(bytes.begin(), bytes.end());
}

// A clock that repeats its entries changes to the next point on the last repeat, and never reaches the last point.
void Append_Points(const Task_Segment& segment)
{
    const int32_t repeats = Segment_Clock(segment).repeats;
    const size_t count = segment.points.size();
    const bool reversed = Has_Reversed_Buses();
    const auto point = [&](size_t k) { return As_Wired(segment.points[k], reversed) & Point_Mask; };

    Entry_Writer entries((Plays_Lead(segment) ? Lead_Entries : 0) + static_cast<size_t>(repeats) * count);
    if (Plays_Lead(segment))
        entries.Append(As_Wired(segment.control_word), Lead_Entries);
    // Points A, B, C become A B C with one repeat and A A A B B B with two. Either way the total
    // is repeats times count, as the writer was sized.
    entries.Append(point(0), repeats);
    for (size_t k = 0; k + 1 < count; ++k) {
        entries.Append(point(k), repeats - 1);
        entries.Append(point(k + 2 == count && repeats != 1 ? k : k + 1), 1);
    }
}

void Append_Segment_Record(const Task_Segment& segment, bool sync_output)
{
    // A segment of a single point is synchronised only when the host option forces it.
    const bool synchronised = Host_Options.Synchronise_All_Segments != 0 || (sync_output && segment.points.size() > 1);
    // Added to the count of each list, so an unused list holds the base alone: with a base of 2,
    // 100 points are stored as 102 and an empty list as 2.
    const auto count_base = static_cast<uint32_t>(Segment_Clock(segment).count_base);

    Task_Stream.insert(Task_Stream.end(), {segment.measured, segment.fast_clock, segment.option, synchronised, 0, 0, 0,
                                           Plays_Lead(segment), segment.has_lead ? Lead_Entries : uint8_t{0}});
    Append_LE<3>(As_Wired(segment.control_word));
    Append_LE<4>(static_cast<uint32_t>(segment.delay_count));
    Append_LE<4>(segment.timebase_divisor);
    Append_LE<4>(segment.ticks);
    Append_LE<2>(count_base + static_cast<uint32_t>(segment.points.size()));
    for (int list = 0; list < Unused_Point_Lists; ++list)
        Append_LE<2>(count_base);
}

void Append_Trailer(const Task_Description& task)
{
    Append_Count(task.segments.size());
    for (const Task_Segment& segment : task.segments) {
        // Points are counted here, without repeats or lead entries.
        Append_Count(segment.points.size());
        Task_Stream.insert(Task_Stream.end(), {segment.measured, segment.fast_clock, Plays_Lead(segment)});
    }
}

Stream_Layout Layout_Of(const Task_Description& task)
{
    Stream_Layout layout{.entry_count = static_cast<uint16_t>(Entry_Count(task))};
    for (const Task_Segment& segment : task.segments) {
        layout.segments.push_back({.count = static_cast<uint16_t>(segment.points.size()),
                                   .measured = segment.measured,
                                   .lead_entries = Plays_Lead(segment) ? Lead_Entries : uint8_t{0}});
    }
    return layout;
}

} // namespace

Error::Code Check_Task_Fits(const Task_Description& task)
{
    const auto is_empty = [](const Task_Segment& segment) { return segment.points.empty(); };
    // An empty segment is refused too, because Append_Points starts from point(0).
    if (Entry_Count(task) > Max_Stream_Entries || std::ranges::any_of(task.segments, is_empty))
        return Error::Too_Many_Points;
    if (!std::ranges::all_of(task.segments, Period_Fits_Timebase, &Task_Segment::period))
        return Error::Clock_Too_Long;
    return Error::None;
}

void Serialise_Task_Stream(const Task_Description& task)
{
    // Comes before the entries because their total, written ahead of them, is taken from the
    // layout.
    Task_Stream_Layout = Layout_Of(task);
    Append_Header(task);

    Append_Count(Task_Stream_Layout.entry_count);
    for (const Task_Segment& segment : task.segments)
        Append_Points(segment);
    for (int list = 0; list < Unused_Point_Lists; ++list)
        Append_Count(0);

    const bool sync_output = task.sync_output && (Selected_Capabilities().Sync_Output_Bit & Sync_Output_Mask) != 0;
    for (const Task_Segment& segment : task.segments)
        Append_Segment_Record(segment, sync_output);
    Append_Trailer(task);
}

} // namespace qmb
