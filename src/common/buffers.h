// The two large blocks that all measurement tasks share. Allocated at load and released at unload, so that a
// measurement never depends on finding room in a fragmented 32-bit address space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "QMB_USB_Driver.h"

namespace qmb {

inline constexpr size_t Work_Buffer_Bytes = 4 << 20;
inline constexpr size_t Data_Buffer_Bytes = 24 << 20;

/// The control and drive tables of a task.
inline std::span<uint32_t> Work_Buffer;
/// The points read back from the tester. Zero at load.
inline std::span<Result_Record> Data_Buffer;

} // namespace qmb
