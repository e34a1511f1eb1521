// The table of one C/V point, and what its three samples mean.
#pragma once

#include <cstdint>
#include <vector>

#include "measurement/period_solver.h"
#include "measurement/task_stream.h"

namespace qmb {

/// A point samples the bias, then what leaks while the tickle stays on, then the same with the tickle's edge in it.
enum CV_Sample : size_t { Bias_Sample, Leak_Sample, Edge_Sample, CV_Samples_Per_Point };

/// The same for every bias step but for its two levels.
class CV_Table {
public:
    CV_Table() = default;
    explicit CV_Table(const Pulse_Timing& timing);

    [[nodiscard]] int64_t Words() const;
    /// Fills a table of that many words. The levels are DAC fields.
    void Build_CV_Drive_Words(Table table, uint32_t bias, uint32_t tickled) const;

private:
    enum Level { Bias, Tickled };

    struct Stretch {
        int32_t words;
        Level level;
        uint32_t bits;
    };

    std::vector<Stretch> stretches_;
};

} // namespace qmb
