// The selected tester's calibration, as recalled from its memory at every selection.
#pragma once

#include <array>
#include <cstdint>

#include "common/error.h"
#include "common/load_state.h"

namespace qmb {

/// A raw count becomes raw x scale / divisor - offset.
struct ADC_Channel_Calibration {
    int32_t scale = 1;
    int32_t offset = 0;
};

/// The ADC scale table and the ADC offset table, by channel.
struct ADC_Calibration_Table {
    ADC_Channel_Calibration drive_voltage;
    ADC_Channel_Calibration normal_sense;
    ADC_Channel_Calibration fast_sense;
    ADC_Channel_Calibration hv_monitor;
    ADC_Channel_Calibration sensor_1;
    ADC_Channel_Calibration sensor_2;
    int32_t divisor = 1; ///< Never 0.

    /// The sense channel of the waveform mode in Previous_Fast_Mode, which is the one the tester was last set up for.
    [[nodiscard]] const ADC_Channel_Calibration& Selected_Sense() const;
};

struct Drive_Correction {
    int32_t numerator = 1;
    int32_t denominator = 1;

    /// What every drive code is multiplied by: the integer quotient, a denominator of 0 counting as 1.
    [[nodiscard]] int64_t Factor() const { return int64_t{numerator} / (denominator == 0 ? 1 : denominator); }
};

inline ADC_Calibration_Table ADC_Calibration;
inline Drive_Correction Drive_DAC_Correction;
/// Added to the sense elements: entries 0 to 3 in the normal mode, 4 and up in the fast mode.
inline std::array<int32_t, 7> CSense_Offset_Table{};
/// The last recall read every record that the tester has, so that the tables hold its calibration and not defaults.
inline bool Calibration_Recalled = false;
inline const Load_State Calibration_State{ADC_Calibration, Drive_DAC_Correction, CSense_Offset_Table,
                                          Calibration_Recalled};
/// What a measurement or an output gives while the calibration is not recalled: the code of the memory's reads.
inline constexpr Error::Code Calibration_Not_Recalled = Error::I2C_Write;

/// Fills the three tables, and Drive_Offset, from the tester's memory, and sets Calibration_Recalled. A record that
/// cannot be read is tried once more; should it fail again, its defaults stay in the table.
void Recall_Calibration();

} // namespace qmb
