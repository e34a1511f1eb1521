// The amplification levels of the selected tester: their gains, the steps between them and their range values.
#pragma once

#include <array>
#include <cstdint>

namespace qmb {

/// The record's range value of a level; a level above the table is returned as it is.
int32_t Range_Value_By_Index(int32_t level);
/// The same, but fixed on families 45 and 46.
int32_t Get_Range_Value(int32_t level);
/// How much more sensitive the next lower level is.
double Range_Step_Ratio(int32_t level);

struct Range_Table {
    std::array<int32_t, 11> gains;
    int32_t scale; ///< The record's Gain_Scale, or a tenth of it.
};

/// The gains of the levels as the last set-up has switched them; on most families those of the record.
Range_Table Effective_Range_Table();

} // namespace qmb
