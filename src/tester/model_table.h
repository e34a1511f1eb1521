// What is fixed about each tester model, and what the boards of some of its versions correct. Every column is a word
// that the model's tables fix; model_defaults.h supplies the rest of a model's record, the words that the maker of
// the hardware has still to confirm.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "QMB_USB_Driver.h"
#include "tester/family_code.h"

namespace qmb {

/// The drive converter. Its XOR value and DAC mask follow from the bits.
struct Model_Drive {
    int32_t full_scale_mv;
    int32_t bits;
    int32_t dac_full_scale_mv;
    int32_t control_bits;
    int32_t sync_bit;
};

struct Model_Sequencer {
    int32_t fast_unit;
    int32_t slow_unit;
    int32_t tick;
    int32_t fast_mode_threshold;
    /// A pipelined sequencer is waited for again after a run with the fast clock,
    uint8_t fast_clock_second_wait = 0;
    /// and its segments with the fast clock take this option byte and as many gap words.
    int32_t fast_clock_segment_option = 0;
};

struct Model_Levels {
    int32_t max;
    int32_t top;
    std::array<int32_t, 11> gains;
    std::array<int32_t, 4> sense_elements;
    std::array<int32_t, 11> range_values;
};

/// The byte switches of the record, one for each.
enum Model_Feature : unsigned {
    New_EEPROM_Layout = 1,
    Stored_ADC_Scale = 2,
    Stored_CSense_Offsets = 4,
    Second_Compensation_DAC = 8,
};

/// The testers that a row stands for.
struct Model_Key {
    enum Mode { Any_Mode, Fast_Mode };
    static constexpr int32_t Any_Version = -1;

    uint16_t product;
    int32_t version = Any_Version;
    Mode mode = Any_Mode;

    friend constexpr bool operator==(const Model_Key&, const Model_Key&) = default;
};

struct Tester_Model {
    Model_Key key;
    Family_Code family;
    Model_Drive drive;
    Model_Sequencer sequencer;
    Model_Levels levels;
    int32_t max_task_us;
    int32_t cref_base;
    unsigned features;
};

inline constexpr size_t Tester_Model_Count = 23;

/// The testers of one product whose boards a correction is for: those of its versions from first to last, with the
/// record of either twin or of one of them.
struct Board_Key {
    enum Twin { Either_Twin, Fast_Twin, Normal_Twin };
    static constexpr int32_t Last_Version = 0xFFFF;

    uint16_t product;
    int32_t first_version;
    int32_t last_version = Last_Version;
    Twin twin = Either_Twin;

    [[nodiscard]] constexpr bool Fits(uint16_t tester_product, uint16_t version, bool fast_twin) const
    {
        return tester_product == product && version >= first_version && version <= last_version &&
               (twin == Either_Twin || (twin == Fast_Twin) == fast_twin);
    }
};

/// What the boards of some versions of a product change in their model's row. A product without rows here has the
/// record of its row, whatever its version.
struct Board_Correction {
    Board_Key key;
    void (*apply)(Tester_Capability_Record& record);
};

/// A row comes before any other that also fits its testers.
std::span<const Tester_Model, Tester_Model_Count> Tester_Models();

/// An unknown product is taken for a family-101 tester in its normal mode.
const Tester_Model& Find_Tester_Model(uint16_t product, uint16_t version, bool fast_mode);
/// In the order in which they are applied.
std::span<const Board_Correction> Board_Corrections();
const Tester_Timing_Record& Find_Timing_Record(uint16_t product);

} // namespace qmb
