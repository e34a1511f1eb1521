// Models that share their electronics form a family.
#pragma once

#include <cstdint>

namespace qmb {

/// The values of a record's Family.
enum Family_Code : int32_t {
    Family_45 = 45,
    Family_46 = 46,
    Family_48 = 48,
    Family_50 = 50,
    Family_51 = 51,
    Family_60 = 60,
    Family_70 = 70,
    Family_80 = 80,
    Family_90 = 90,
    Family_100 = 100,
    Family_101 = 101,
    Family_102 = 102,
    Family_103 = 103,
    Family_110 = 110,
    Family_120 = 120,
    Family_133 = 133, ///< The sensor tester. It has no sequencer.
};

} // namespace qmb
