// What is fixed about each tester model. model_defaults.h supplies the rest of a model's record.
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
    bool pipelined = false; ///< With the fast clock it needs gap words and a second wait.
};

struct Model_Levels {
    int32_t max;
    int32_t top;
    std::array<int32_t, 11> gains;
    std::array<int32_t, 4> sense_elements;
    std::array<int32_t, 11> range_values;
};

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

/// A row comes before any other that also fits its testers.
std::span<const Tester_Model, Tester_Model_Count> Tester_Models();

/// An unknown product is taken for a family-101 tester in its normal mode.
const Tester_Model& Find_Tester_Model(uint16_t product, uint16_t version, bool fast_mode);
const Tester_Timing_Record& Find_Timing_Record(uint16_t product);

} // namespace qmb
