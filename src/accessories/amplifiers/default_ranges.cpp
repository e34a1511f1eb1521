#include "accessories/amplifiers/default_ranges.h"

#include <array>
#include <string_view>

#include "accessories/amplifiers/amplifier_ids.h"

namespace qmb {
namespace {

struct Range_Step {
    int32_t limit_mv; ///< One above the rating, which is thus admitted. 0 for a range that the amplifier lacks.
    int32_t gain;
};

/// An amplifier's ranges differ only in their steps.
struct Design {
    std::array<Range_Step, 3> steps;
    int32_t current_limit;
    int32_t slew_rate;
    int32_t monitor_ratio;
    int32_t edge_time;
    int32_t bandwidth;
};

constexpr std::array<Range_Step, 3> Steps_30V{{{30001, -3000}}};
constexpr std::array<Range_Step, 3> Steps_100V{{{100001, -10000}}};
constexpr std::array<Range_Step, 3> Steps_50V_100V{{{50001, -5000}, {100001, -10000}}};
constexpr std::array<Range_Step, 3> Steps_200V{{{50001, -5113}, {100001, -10246}, {200001, -20492}}};
constexpr std::array<Range_Step, 3> Steps_500V{{{100001, -10333}, {200001, -20333}, {500001, -50333}}};

// From the amplifiers' data
constexpr Design HX_100V{Steps_50V_100V, 50000, 110000000, 1000, 185, 270000};
constexpr Design HX_200V{{{{50001, -5000}, {100001, -10000}, {200001, -20000}}}, 50000, 30000000, 1000, 500, 100000};
constexpr Design Slow_200V{Steps_200V, 100000, 135000000, 21000, 5000, 10000};
constexpr Design Slow_500V{Steps_500V, 40000, 4000000, 51000, 25000, 2000};

// Scaled from those by voltage and bandwidth, for the maker to confirm
constexpr Design Slow_30V{Steps_30V, 100000, 30000000, 11000, 5000, 10000};
constexpr Design Fast_30V{Steps_30V, 100000, 30000000, 11000, 1000, 50000};
constexpr Design Slow_100V{Steps_100V, 100000, 30000000, 11000, 5000, 10000};
constexpr Design Fast_100V{Steps_100V, 100000, 30000000, 11000, 1000, 50000};
constexpr Design Stepped_100V_50K{Steps_50V_100V, 100000, 30000000, 11000, 1000, 50000};
constexpr Design Stepped_100V_270K{Steps_50V_100V, 100000, 135000000, 11000, 185, 270000};
constexpr Design Fast_200V{Steps_200V, 100000, 135000000, 21000, 1000, 50000};
constexpr Design Fast_200V_100K{Steps_200V, 100000, 135000000, 21000, 500, 100000};
constexpr Design Fast_200V_270K{Steps_200V, 100000, 135000000, 21000, 185, 270000};
constexpr Design Fast_500V{Steps_500V, 40000, 10000000, 51000, 10000, 5000};

/// A question mark in a text stands for the revision's letter.
struct Series {
    ID_Range ids;
    std::string_view name;
    std::string_view part_number;
    Design design;
};

constexpr std::string_view Revision_Letters = "-ABCDEFGHiJK";

constexpr Series Known_Series[] = {
    {{Amp_ID::Expander_200V}, " KVT HX200V    ", " hCD2-0000     ", HX_200V},
    {{Amp_ID::Expander_100V}, "KVT HX100V-270K", " hCD2-1000     ", HX_100V},
    {{0xA0000301}, "30V RevA Slow  ", "hCD30-000/A    ", Slow_30V},
    {{0xA1000301}, "30V RevA Fast  ", "hCD30-000/A    ", Fast_30V},
    {{0xA0000306, 0xA0000309}, "30V Rev? Slow ", "hCD1-000/?     ", Slow_30V},
    {{0xA1000306, 0xA1000309}, "30V Rev? Fast ", "hCD1-000/?     ", Fast_30V},
    {{0xA0001005, 0xA0001008}, "100V Rev? Slow ", "hCD1-000/?     ", Slow_100V},
    {{0xA0001009}, "100V Revi Slow ", "hCD1-000/i    ", Slow_100V},
    {{0xA1001005, 0xA1001008}, "100V Rev? Fast ", "hCD1-000/?     ", Fast_100V},
    {{0xA1001009}, "100V RevH Fast ", "hCD1-000/i    ", Fast_100V},
    {{0xA100100A, 0xA100100B}, "100V Rev? 50KHz", "hCD2-000/?     ", Stepped_100V_50K},
    {{0xA2001006, 0xA200100B}, "100V Rev? 270K ", "hCD2-000/?     ", Stepped_100V_270K},
    {{0xA0002006, 0xA000200B}, "200V Rev? Slow ", "hCD2-000/?     ", Slow_200V},
    {{0xA1002006, 0xA100200B}, "200V Rev? Fast ", "hCD2-000/?     ", Fast_200V},
    {{0xA2002006}, "200V RevF 270K ", "hCD2-000/F     ", Fast_200V_270K},
    {{0xA2002007, 0xA200200B}, "200V Rev? 100K ", "hCD2-000/?     ", Fast_200V_100K},
    {{0xA0642000}, "200V KV41C Rev_", "hCD2-KV41C     ", Slow_200V},
    {{0xA0642001, 0xA0642004}, "200V KV41C Rev?", "hCD2-KV41C     ", Slow_200V},
    {{0xA0005000, 0xA0005004}, "500V Rev? Slow ", "hCD5-000/?     ", Slow_500V},
    {{0xA1005000, 0xA1005004}, "500V Rev? Fast ", "hCD5-000/?     ", Fast_500V},
};

std::string With_Revision(std::string_view text, uint32_t id)
{
    std::string result(text);
    if (const size_t mark = result.find('?'); mark != std::string::npos)
        result[mark] = Revision_Letters[Revision_Of(id)];
    return result;
}

std::vector<Amplifier_Range> Ranges_Of(const Design& design)
{
    std::vector<Amplifier_Range> ranges;
    for (const Range_Step& step : design.steps) {
        if (step.limit_mv == 0)
            break;
        ranges.push_back({.Voltage_Limit = step.limit_mv,
                          .Current_Limit = design.current_limit,
                          .Slew_Rate = design.slew_rate,
                          .Gain = step.gain,
                          .Monitor_Ratio = design.monitor_ratio,
                          .Rise_Time = design.edge_time,
                          .Fall_Time = design.edge_time,
                          .Large_Signal_Bandwidth = design.bandwidth,
                          .Small_Signal_Bandwidth = design.bandwidth});
    }
    return ranges;
}

} // namespace

std::optional<Internal_Amp_Description> Load_Default_Amp_Ranges(uint32_t id)
{
    for (const Series& series : Known_Series) {
        if (series.ids.Holds(id))
            return {
                {id, With_Revision(series.name, id), With_Revision(series.part_number, id), Ranges_Of(series.design)}};
    }
    return {};
}

} // namespace qmb
