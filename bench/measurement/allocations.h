// Counts what the program takes from the heap with new.
#pragma once

#include <cstddef>

namespace bench {

/// Nothing is taken off for a block that is given back.
inline size_t Bytes_Allocated = 0;

} // namespace bench
