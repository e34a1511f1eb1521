#include "measurement/cv_table.h"

#include <algorithm>

#include "measurement/tables.h"
#include "tester/models.h"

namespace qmb {

CV_Table::CV_Table(const Pulse_Timing& timing)
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    const int32_t width = timing.count;
    const int32_t gap = Clock_Of(tester, timing.fast_clock).segment_option;
    const int32_t hold = std::max(tester.CV_Hold_Time / timing.divider, 0);

    const Word_Bits bits;
    const uint32_t closed = (bits.closed | bits.skip) & bits.mask;
    const uint32_t open = (bits.open | bits.skip) & bits.mask;
    const uint32_t closed_sample = (bits.closed | bits.sample) & bits.mask;
    const uint32_t open_sample = (bits.open | bits.sample) & bits.mask;

    stretches_ = {
        // One tickle unmeasured, so that the sample meets the others in the same state. Then the bias is sampled.
        {2, Bias, closed},
        {width, Tickled, closed},
        {width - 1, Bias, closed},
        {1, Bias, closed_sample},
        {gap + 1, Bias, closed},
        // The integrator opens after the edge.
        {1 + width, Tickled, closed},
        {width, Tickled, open},
        {1, Tickled, open_sample},
        {gap, Tickled, open},
        {2 + hold + 2 + width, Bias, closed},
        // The integrator opens before the edge.
        {1, Bias, open},
        {width - 1, Tickled, open | bits.sync},
        {1, Tickled, open_sample | bits.sync},
        {gap, Tickled, open | bits.sync},
        {width, Bias, open | bits.sync},
        {2, Bias, closed},
        {2, Bias, closed_sample},
    };
    // The sequencer wants an odd number of words.
    if (Words() % 2 == 0)
        ++stretches_.back().words;
}

int64_t CV_Table::Words() const
{
    int64_t words = 0;
    for (const Stretch& stretch : stretches_)
        words += stretch.words;
    return words;
}

void CV_Table::Build_CV_Drive_Words(Table table, uint32_t bias, uint32_t tickled) const
{
    auto next = table.begin();
    for (const Stretch& stretch : stretches_)
        next = std::fill_n(next, stretch.words, stretch.bits | (stretch.level == Tickled ? tickled : bias));
}

} // namespace qmb
