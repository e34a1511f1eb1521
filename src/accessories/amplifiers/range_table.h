// Builds Amplifier_Range_Table: the tester's own drive, then the ranges of its internal amplifier.
#pragma once

namespace qmb {

/// At load, before any tester can be asked: a placeholder for the largest amplifier.
void Load_Placeholder_Amplifier_Table();
/// Identifies the selected tester's amplifier, powers it, reads its ranges and leaves it in range 0.
void Load_Internal_Amplifier_Table();

} // namespace qmb
