// The control words and drive words that the tables of several tasks have in common, and the room for them.
#pragma once

#include <cstdint>
#include <optional>

#include "measurement/task_builders.h"
#include "measurement/task_run.h"

namespace qmb {

// The end of each big buffer is the compensation loop's, which runs while a task's tables and records lie before it.
Table Table_Area();
Records Record_Area();
Table Compensation_Table_Area();
Records Compensation_Record_Area();

/// The parts of which the selected tester's table words are made.
struct Word_Bits {
    Word_Bits();

    /// A control word's bits on another DAC field.
    [[nodiscard]] uint32_t Driven(uint32_t control_word, uint32_t field) const { return (control_word & mask) | field; }

    uint32_t zero_volts; ///< A DAC field.
    uint32_t open;       ///< The integrator collects charge,
    uint32_t closed;     ///< or is held at zero.
    uint32_t sample;     ///< The word's record is a point,
    uint32_t skip;       ///< or is not.
    uint32_t sync;       ///< 0 when the host has switched the sync output off.
    uint32_t mask;       ///< Of all control bits.
};

/// The table and the records of a task that has a reference pass and a measurement pass.
struct Sweep {
    Table control; ///< At 0 V: what the reference pass runs.
    Table drive;
    Records reference;
    Records measured;

    /// The first `words` x 2 of Table_Area and `points` x 2 of Record_Area, unless they are more than fits.
    static std::optional<Sweep> Lay_Out(int64_t words, int64_t points);

    [[nodiscard]] Const_Table Words(Pass pass) const { return pass == Pass::Reference ? control : drive; }
    [[nodiscard]] Records Points(Pass pass) const { return pass == Pass::Reference ? reference : measured; }
};

/// Fills the lead-in at 0 V: one word with the integrator closed, then the others with these bits for it.
void Build_Lead_In(Table table, uint32_t integrator);

/// The words of a steady table that are not its points': the lead-in, and as many after them.
inline constexpr int32_t Steady_Extra_Words = 2 * Table_Lead_In_Words;
/// Fills a table that stays at 0 V and samples every `interval` words. `point_bits` go on the words of its points.
void Build_Steady_Words(Table table, int32_t interval, uint32_t integrator, uint32_t point_bits = 0);

/// On a model that asks for it, moves the lowest bits of the drive one word on.
void Delay_Low_Bits(Table drive);

} // namespace qmb
