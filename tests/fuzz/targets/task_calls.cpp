/*
 * Makes the measuring calls, each with a request block built from fuzz input. A builder starts
 * from an ordinary, short request, Varied changes it, and only then is the Block sized, from the
 * counts that the changed request holds. Make_Task_Call picks one entry of the table, which builds
 * its block and passes it to the library. The levels depend on the selected tester's DAC, so a
 * tester has to be selected first.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "QMB_USB_Driver.h"
#include "common/buffers.h"
#include "tests/fuzz/targets/host_calls.h"

namespace qmb::fuzz {
namespace {

// Periods count in units of 10 ns, so 100'000 of them make a millisecond and Millisecond / 100 is
// 10 us.
constexpr int32_t Millisecond = 100'000;
/// More than any model takes. A request for more gets no room at all, since it must be refused unread.
constexpr int64_t Most_Results = 200'000;
/// A C/V takes as many bias steps as the data buffer has records for, which is more than there is room for here.
constexpr int64_t Data_Buffer_Records = Data_Buffer_Bytes / sizeof(Result_Record);

// Takes 64 bits so that a caller can double a count before the check. 200'000 gets its full room;
// -1 and 200'001 get none.
size_t Room_For(int64_t count)
{
    return count < 0 || count > Most_Results ? 0 : static_cast<size_t>(count);
}

/// About 2 V.
int32_t Ordinary_Level()
{
    // A tenth of the DAC's codes: 65'536 / 10 = 6'553 for 16 bits.
    return (1 << What_Is_Tester_USD()->Drive.DAC_Bits) / 10;
}

/// Takes the head's common variations from a few bytes, which leaves the scribbling for the rare ones.
template <typename Request>
Request Varied(Request request, Input& input)
{
    // Bit 0 is the automatic amplification, bit 1 the compensation, and bits 2 and 3 the amplifier
    // mode. 0x0B turns both on and gives mode 2.
    const uint8_t switches = input.Byte();
    request.Common = {.Amplification_Level = static_cast<int32_t>(input.Below(12)),
                      .Auto_Amplification = switches & 1,
                      .Compensation = switches >> 1 & 1,
                      .Drive_Switch = 1,
                      .Return_Switch = 1,
                      .Voltage_Scale = (1 << What_Is_Tester_USD()->Drive.DAC_Bits) - 1,
                      .Amplifier_Mode = switches >> 2 & 3,
                      .HV_Channel = 1,
                      .HV_Route = 1};
    input.Scribble_On(request.Common);
    // The rest of the request is taken to start right after Common, so Common must be its first
    // member. This can change the counts too, so callers must size their blocks from the returned
    // request, not from the one they passed in.
    input.Scribble_On(std::as_writable_bytes(std::span(&request, 1)).subspan(sizeof request.Common));
    return request;
}

/// A request in a block of its own, with room for its results. A list of levels goes on from the request's last word.
template <typename Request>
class Block {
public:
    // The vector holds words, which keeps the request aligned, and starts as zeros, so the room
    // for results does too.
    Block(const Request& request, size_t results) : words_(QMB_REQUEST_BYTES(Request, results) / sizeof(int32_t))
    {
        std::memcpy(words_.data(), &request, sizeof request);
    }

    Block(const Request& request, size_t results, size_t levels, Input& input) : Block(request, results)
    {
        const size_t last_word = sizeof request / sizeof(int32_t) - 1;
        // The list shares its space with the results, so the block needs the larger of the two and
        // not their sum. A request of 10 words with 21 levels has its list at word 9 and needs at
        // least 30 words.
        words_.resize(std::max(words_.size(), last_word + levels));
        // Drops spare capacity, so that an access past the last word also leaves the allocation,
        // where a sanitizer can see it.
        words_.shrink_to_fit();
        const auto list = std::span(words_).subspan(last_word, levels);
        // Starts at 1 because element 0 is the request's own last word, which Varied has already
        // dealt with. The levels repeat as minus half, zero, plus half, plus one and minus one
        // times the ordinary level.
        for (size_t k = 1; k < list.size(); ++k)
            list[k] = Ordinary_Level() * (static_cast<int32_t>(k % 5) - 2) / 2;
        input.Scribble_On(std::as_writable_bytes(list));
    }

    Request* get() { return reinterpret_cast<Request*>(words_.data()); }

private:
    std::vector<int32_t> words_;
};

Block<Hysteresis_Request> Hysteresis(Input& input, int32_t period)
{
    const auto request =
        Varied(Hysteresis_Request{.Delay_Period = Millisecond, .Point_Count = 21, .Period_Per_Point = period}, input);
    return {request, Room_For(request.Point_Count), Room_For(request.Point_Count), input};
}

Block<Pulse_Request> Pulses(Input& input)
{
    Pulse_Request ordinary{.Pulse_Count = 2};
    // Fills every descriptor and not just the two in use, since Varied may raise Pulse_Count. The
    // width is drawn once and shared by all.
    std::ranges::fill(ordinary.Pulses, Pulse_Descriptor{.Pulse_Level = Ordinary_Level(),
                                                        .Pulse_Delay = 10 * Millisecond,
                                                        .Pulse_Width = input.Flag() ? Millisecond / 100 : Millisecond,
                                                        .Pulse_Measure = 1});
    const auto request = Varied(ordinary, input);
    // Each pulse has two results. The product is made in 64 bits, because doubling a scribbled
    // count can overflow 32.
    return {request, Room_For(int64_t{2} * request.Pulse_Count)};
}

Block<Leakage_Request> Leakage(Input& input)
{
    const auto request = Varied(Leakage_Request{.Leakage_Point_Count = 5,
                                                .Soak_Period = 100 * Millisecond,
                                                .Measurement_Time = Millisecond,
                                                .Leakage_Voltage = Ordinary_Level()},
                                input);
    return {request, Room_For(request.Leakage_Point_Count)};
}

Block<CV_Request> CV(Input& input)
{
    auto request = Varied(CV_Request{.CV_Delay = Millisecond,
                                     .CV_Soak_Period = 2 * Millisecond,
                                     .CV_Points_Per_Step = 2,
                                     .Tickle_Voltage = Ordinary_Level() / 4,
                                     .Tickle_Period = Millisecond,
                                     .Bias_Step_Count = 2},
                          input);
    // Steps that the library may take but that have no room here are not asked for; more must be refused unread.
    if (request.Bias_Step_Count > Most_Results && request.Bias_Step_Count <= Data_Buffer_Records)
        request.Bias_Step_Count = 2;
    // Each bias step has one result but two levels. The doubling follows the limit, so the list
    // never exceeds 400'000 levels.
    return {request, Room_For(request.Bias_Step_Count), 2 * Room_For(request.Bias_Step_Count), input};
}

Block<DC_Bias_Request> Bias(Input& input)
{
    return {Varied(DC_Bias_Request{.DC_Level = Ordinary_Level()}, input), 0};
}

Block<Waveform_Request> Waveform(Input& input)
{
    const auto request =
        Varied(Waveform_Request{.Waveform_Point_Period = Millisecond, .Waveform_Points_Per_Cycle = 8}, input);
    return {request, 0, Room_For(request.Waveform_Points_Per_Cycle), input};
}

void Multipass(Input& input)
{
    // Half the slow clock's shortest period, so each point is asked for in less time than one
    // sample of that clock takes.
    const int32_t half_a_sample = What_Is_Tester_USD()->Slow_Clock.Min_Period / 2;
    External_Tester_IO_Control(Tester_IOCTL_Multipass_Hysteresis, Hysteresis(input, half_a_sample).get());
}

void One_Point(Input& input)
{
    Result_Record point;
    Read_One_Point(Bias(input).get(), &point);
}

// Each Block is a temporary that lives until the end of the call it is passed to, so get() must
// not be stored for later. The same builder serves several entries: Hysteresis runs with points of
// 1 ms, of 10 us and of half a sample.
constexpr void (*Task_Calls[])(Input&) = {
    [](Input& input) { External_Tester_IO_Control(Tester_IOCTL_Hysteresis, Hysteresis(input, Millisecond).get()); },
    [](Input& input) { Execute_LRN_Hysteresis_Test(Hysteresis(input, Millisecond / 100).get()); },
    Multipass,
    [](Input& input) { External_Tester_IO_Control(Tester_IOCTL_Pulse, Pulses(input).get()); },
    [](Input& input) { External_Tester_IO_Control(Tester_IOCTL_Leakage, Leakage(input).get()); },
    [](Input& input) { External_Tester_IO_Control(Tester_IOCTL_CV, CV(input).get()); },
    [](Input& input) { External_Tester_IO_Control(Tester_IOCTL_DC_Bias, Bias(input).get()); },
    [](Input& input) { Execute_LRN_DC_Bias(Bias(input).get()); },
    One_Point,
    [](Input& input) { External_Tester_IO_Control(Tester_IOCTL_Waveform, Waveform(input).get()); },
    [](Input& input) { Execute_LRN_Waveform(Waveform(input).get()); },
    [](Input& input) { External_Tester_IO_Control(Tester_IOCTL_Amplifier_Route_Control, Bias(input).get()); },
};

} // namespace

void Make_Task_Call(Input& input)
{
    input.One_Of(Task_Calls)(input);
}

} // namespace qmb::fuzz
