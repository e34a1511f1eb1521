// The head of a task stream, and what the family set-ups that fill it are told.
#pragma once

#include <array>
#include <cstdint>

#include "common/error.h"

namespace qmb {

/// Sent as it lies. It lives from one task to the next: a set-up writes only the fields that its family has.
struct Task_Header {
    using Word_24 = std::array<uint8_t, 3>; ///< Low byte first.

    std::array<uint8_t, 2> segment_count{}; ///< High byte first.
    uint8_t mode = 0;
    // The family set-ups write these five.
    Word_24 range_word{};
    Word_24 option_word{};
    uint8_t unused = 0;
    uint8_t level = 0;
    uint8_t level_high = 0;

    Word_24 compensation_dac_1{};
    Word_24 compensation_dac_2{};
    uint8_t tag = 0;
    std::array<uint8_t, 4> reserved{};
    uint8_t same_setup = 0; ///< 1 when no set-up has run since the previous stream.
};

static_assert(sizeof(Task_Header) == 24);

/// The measured run that a header is set up for.
struct Run_Shape {
    int32_t points = 0;
    int32_t period = 0;
    /// Families 45 and 46: the largest sense element whatever the level (C/V through an amplifier).
    bool largest_sense_element = false;
    /// Families 45 and 46: no charge is measured (pulses of which none asks for it).
    bool unmeasured = false;
    /// Families 80 and 90: the first word after the head of a leakage request is not 0, which keeps the low levels on
    /// the integrator even behind an external amplifier.
    bool leakage_on_integrator = false;

    /// In 10 ns.
    [[nodiscard]] int64_t Length() const { return int64_t{points} * period; }
};

/// What a measured run's set-up has chosen, and what went wrong with it: a fault of the test head, or a transfer that
/// failed.
struct Header_Setup {
    int32_t sequencer_constant = 0;
    Error::Code fault = Error::None;
};

} // namespace qmb
