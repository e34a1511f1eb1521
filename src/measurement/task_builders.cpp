/*
 * Turns a request and its table of words into a Task_Description, the list of segments that
 * task_stream checks and serialises. A builder starts from Plain_Segment or Measured_Segment,
 * which derive the option, divisor and ticks from clock and word period, then adjusts what its
 * kind of task needs. Set_Delay adds the level held before the points and shortens the wait by the
 * time that passes anyway. Nothing is sent from here, but the selected tester and
 * Fast_Clock_Selected are read while building, so both must be settled before.
 */
#include "measurement/task_builders.h"

#include <algorithm>

#include "common/conversions.h"
#include "common/drive_offset.h"
#include "common/run_state.h"
#include "measurement/drive_code.h"
#include "measurement/time_units.h"
#include "tester/calibration.h"
#include "tester/dispatch.h"
#include "tester/models.h"

namespace qmb {
namespace {

/// What a pulse's block is reckoned to last after its second sample.
constexpr int32_t Pulse_Tail_Words = 3;
// Like the word periods, this and the delay below are in units of 10 ns, so 1000 is 10 us.
constexpr int32_t Bias_Move_Period = 1000;
constexpr int32_t Tickle_Delay = 1000;

// The remainder is dropped: with a divisor of 10, 1005 units are 100 ticks and 9 units are none.
int64_t Sequencer_Ticks(int64_t time)
{
    return time / Selected_Capabilities().Sequencer_Time_Divisor;
}

/// The ticks allowed for a segment of this length: at least one, and one to spare.
int32_t Segment_Ticks(int64_t length)
{
    // With a divisor of 10, a length of 1000 gives 100 + 1 = 101 ticks; a length of 5 divides to
    // 0, is raised to 1 and gives 2.
    return Saturate(std::max<int64_t>(Sequencer_Ticks(length), 1) + 1);
}

uint8_t Segment_Option(bool fast_clock)
{
    return static_cast<uint8_t>(Clock_Of(Selected_Capabilities(), fast_clock).segment_option);
}

bool Has_Fast_Clock()
{
    return Selected_Capabilities().Timebase_Unit_A != 0;
}

Task_Segment Plain_Segment(Const_Table points, int32_t period, bool fast_clock)
{
    return {.fast_clock = fast_clock,
            .option = Segment_Option(fast_clock),
            .period = period,
            .timebase_divisor = Get_Timebase_Divisor(period, fast_clock),
            .ticks = Segment_Ticks(std::ssize(points) * int64_t{period}),
            .points = points};
}

Task_Segment Measured_Segment(Const_Table points, int32_t period, bool fast_clock)
{
    Task_Segment segment = Plain_Segment(points, period, fast_clock);
    segment.measured = true;
    return segment;
}

uint32_t Control_Word(int64_t code)
{
    return DAC_Field(Selected_Capabilities().Drive, Lead_Level(code)) | Holding_Bits();
}

/// `spent` is the share of the delay that the table and the sequencer take up anyway.
void Set_Delay(Task_Segment& segment, int64_t code, int64_t delay, int64_t spent)
{
    segment.control_word = Control_Word(code);
    // Only the part of the delay that is not yet spent is counted. With a divisor of 10, a delay
    // of 5000 of which 1100 is spent gives 390 ticks; a delay between 0 and the spent time gives
    // 0, and then no lead is played.
    segment.delay_count = delay > spent || delay < 0 ? Sequencer_Ticks(delay - spent) : 0;
}

Task_Description Task_Of(std::vector<Task_Segment> segments, bool sync_output, int32_t tag = 0)
{
    return {.header_mode = Selected_Capabilities().Task_Header_Mode,
            .tag = tag,
            .sync_output = sync_output,
            .segments = std::move(segments)};
}

} // namespace

uint32_t Holding_Bits()
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    return (tester.Sample_Bits | tester.Integrator_Closed_Bits | tester.Drive.DAC_XOR) & tester.Drive.Control_Bits_Mask;
}

int32_t Lead_Level(int64_t code)
{
    // The range is the same on both sides of zero: with a limit of 1000 and an offset of 20, a
    // code of 500 gives 480 and one of -1500 gives -1000.
    const int32_t limit = Largest_Code(Selected_Capabilities().Drive);
    return std::clamp(Saturate(code - Drive_Offset), -limit, limit);
}

Task_Description Build_Hysteresis_Task(Pass pass, const Hysteresis_Request& request, Const_Table table, int32_t period)
{
    // 8 - 4 + 7 = 11 words: what is left of the preset's tail once its hold words are cut, and the
    // lead-in of the sweep. At a period of 100 they take 1100 units off the delay.
    constexpr int64_t resting_words = Table_Tail_Words - Table_Hold_Words + Table_Lead_In_Words;
    std::vector<Task_Segment> segments;

    if (pass == Pass::Measurement && request.Delay_Enabled == 1) {
        // This reference is good only until the sweep is added below, since growing the vector can
        // move its segments.
        Task_Segment& preset = segments.emplace_back(Plain_Segment(table, period, Fast_Clock_Selected));
        preset.points = table.first(table.size() - Table_Hold_Words);
    }

    Task_Segment& sweep = segments.emplace_back(Measured_Segment(table, period, Fast_Clock_Selected));
    sweep.has_lead = true;
    Set_Delay(sweep, request.Common.Voltage_Offset, Delay_Ticks(request.Delay_Period, request.Delay_Long_Unit),
              resting_words * period + Selected_Capabilities().Hysteresis_Delay_Overhead);
    return Task_Of(std::move(segments), pass == Pass::Measurement, request.Common.Header_Tag);
}

Task_Description Build_Leakage_Task(Pass pass, const Leakage_Request& request, Const_Table table, int32_t period)
{
    const int32_t code = Drive_Converter::For_Measurement(request.Common.Voltage_Scale).Code(request.Leakage_Voltage);

    Task_Segment segment = Measured_Segment(table, period, Fast_Clock_Selected);
    // The reference pass carries the same level and delay count in its record, but without
    // has_lead it does not wait out the soak, unless Leakage_LCR_Mode is set.
    segment.has_lead = pass == Pass::Measurement || Leakage_LCR_Mode;
    Set_Delay(segment, code * Drive_DAC_Correction.Factor(), Delay_Ticks(request.Soak_Period, request.Soak_Long_Unit),
              int64_t{period} * Table_Lead_In_Words + Selected_Capabilities().Leakage_Soak_Overhead);
    return Task_Of({segment}, pass == Pass::Measurement);
}

Task_Description Build_Pulse_Task(Pass pass, const Pulse_Request& request, std::span<const Pulse_Block> blocks)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    std::vector<Task_Segment> segments;

    for (size_t k = 0; k < blocks.size(); ++k) {
        const Pulse_Block& block = blocks[k];
        const Pulse_Descriptor& pulse = request.Pulses[k];

        int64_t spent = int64_t{block.word_period} * Table_Lead_In_Words;
        if (k == 0) {
            spent += tester.First_Segment_Overhead;
        } else {
            const int64_t gap_words = Clock_Of(tester, block.fast_clock).segment_option;
            // After a pulse with a period of 10, one with a period of 20 and an option of 2 has
            // spent 7 * 20 + 3 * 10 + 2 * 20 = 210 units, and the overhead comes on top.
            spent += int64_t{blocks[k - 1].word_period} * Pulse_Tail_Words + gap_words * block.word_period +
                     tester.Next_Pulse_Overhead;
        }

        Task_Segment segment = Measured_Segment(block.words, block.word_period, block.fast_clock);
        segment.option = Segment_Option(k == 0 ? Fast_Clock_Selected : blocks[k - 1].fast_clock);
        // Replaces the ticks of the whole table by those of two widths: a width of 500 with a
        // divisor of 10 gives 100 + 1 = 101.
        segment.ticks = Segment_Ticks(2 * int64_t{block.width});
        segment.has_lead = pass == Pass::Measurement;
        Set_Delay(segment, pulse.Pulse_Start_Level, Delay_Ticks(pulse.Pulse_Delay, pulse.Pulse_Delay_Long_Unit), spent);
        segments.push_back(segment);
    }
    return Task_Of(std::move(segments), pass == Pass::Measurement);
}

Task_Description Build_CV_Task(const Tester_Request_Block& request, Const_Table table, int32_t period, bool fast_clock)
{
    Task_Segment segment = Measured_Segment(table, period, fast_clock);
    // has_lead stays false, so the level and the delay go into the segment's record but no lead
    // entries precede the points.
    Set_Delay(segment, request.Voltage_Offset, Tickle_Delay, 0);
    return Task_Of({segment}, true, request.Header_Tag);
}

Task_Description Build_CV_Two_Segment_Task(const CV_Request& request, Const_Table table, int32_t start, int32_t bias)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const auto held_at = [&](Const_Table points, int32_t code, int32_t delay, int32_t spent) {
        Task_Segment segment =
            Plain_Segment(points, Has_Fast_Clock() ? Bias_Move_Period : tester.Timebase_Unit_B, Has_Fast_Clock());
        // Option, divisor and period were already made for the clock the tester has. Only the flag
        // changes, and the serialiser goes by it when it looks up the repeats and the count base.
        segment.fast_clock = true; // Even on a tester that has only the slow clock.
        segment.has_lead = true;
        Set_Delay(segment, code, delay, spent);
        return segment;
    };

    // An odd length gives the second half the extra word: 9 words split into 4 and 5.
    const size_t half = table.size() / 2;
    return Task_Of({held_at(table.first(half), start, request.CV_Delay, tester.First_Segment_Overhead),
                    held_at(table.subspan(half), bias, request.CV_Soak_Period, tester.CV_Soak_Overhead)},
                   true);
}

Task_Description Build_Compensation_Task(const Tester_Request_Block& request, Const_Table table, int32_t period,
                                         bool fast_clock)
{
    Task_Segment segment = Measured_Segment(table, period, fast_clock);
    segment.ticks -= 1; // None to spare.
    // With no delay asked for, the count is 0 unless the overhead is negative: -200 with a divisor
    // of 10 gives 20.
    Set_Delay(segment, 0, 0, Selected_Capabilities().Hysteresis_Delay_Overhead);
    return Task_Of({segment}, false, request.Header_Tag);
}

Task_Description Build_Output_Task(const Tester_Request_Block& request, Const_Table table, int32_t period,
                                   int32_t header_mode)
{
    const int64_t overhead = Selected_Capabilities().Hysteresis_Delay_Overhead;

    Task_Segment segment = Plain_Segment(table, period, Has_Fast_Clock());
    segment.control_word = Control_Word(request.Voltage_Offset);
    // The time is made positive before the division: an overhead of -200 gives 201, 0 gives 1 and
    // 300 stays 300.
    segment.delay_count = Sequencer_Ticks(overhead < 1 ? 1 - overhead : overhead);
    segment.timebase_divisor = Get_Timebase_Divisor_Variant(period, Has_Fast_Clock());
    // There is no floor of one tick as in Segment_Ticks, so a table shorter than a tick gets 1
    // here, not 2.
    segment.ticks = Saturate(Sequencer_Ticks(std::ssize(table) * int64_t{period}) + 1);
    return {.header_mode = header_mode, .tag = request.Header_Tag, .sync_output = true, .segments = {segment}};
}

} // namespace qmb
