// What happens when the host loads and unloads the library. Both run under the system's loader lock.
#pragma once

namespace qmb {

/// False, with nothing left allocated, when memory runs out. It loads no firmware, so no tester is usable yet.
bool Load_Driver() noexcept;
/// Makes every tester on the record, the selected one first, and every accessory safe, and releases everything. Does
/// nothing after a failed load.
void Unload_Driver() noexcept;

} // namespace qmb
