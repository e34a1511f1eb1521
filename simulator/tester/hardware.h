// What each tester model is built of.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace sim {

enum class Family { F45, F46, F48, F50, F51, F60, F70, F80, F90, F100, F101_To_103, F110, F120 };

/// It takes offset binary in the low bits of a word.
struct DAC {
    int bits = 0;
    double full_scale_volts = 0;

    [[nodiscard]] uint32_t Zero_Code() const { return 1U << (bits - 1); }
    [[nodiscard]] int Signed(uint32_t word) const
    {
        return static_cast<int>(word % (2 * Zero_Code())) - static_cast<int>(Zero_Code());
    }
    [[nodiscard]] double Volts(int code) const { return std::ldexp(code * full_scale_volts, 1 - bits); }
};

/// Draws a current out of the integrator's input.
struct Compensation_Source {
    DAC dac;
    double ohms = 1;

    [[nodiscard]] double Amperes(int code) const { return dac.Volts(code) / ohms; }
};

struct Point_Clock {
    size_t entries_per_point = 1;
    /// What the counters of the segment table must be loaded with on top of the count.
    int count_base = 0;
};

struct Hardware {
    Family family = Family::F101_To_103;
    DAC drive;
    int adc_bits = 16;
    double adc_volts = 10;
    /// The drive at which its read-back is at full scale; negative where that is taken ahead of an inverting stage.
    double drive_monitor_volts = 10;
    /// Lies across the integrator while it is closed.
    double reset_ohms = 5000;
    Compensation_Source first_compensation{{16, 5}, 500e6};
    Compensation_Source second_compensation{{16, 5}, 5e6};
    Point_Clock fast_clock;
    Point_Clock slow_clock;

    /// The bit of a word that lets the integrator gather charge: the first above the DAC's.
    [[nodiscard]] uint32_t Integrator_Bit() const { return 2 * drive.Zero_Code(); }

    /// 16-bit drive, 18-bit converters, 40 MHz timebase.
    [[nodiscard]] bool Is_Full_Size() const
    {
        return family == Family::F48 || family == Family::F100 || family == Family::F101_To_103;
    }
    /// The bits of every byte on its buses are in reverse order.
    [[nodiscard]] bool Is_Mirrored() const { return family == Family::F45 || family == Family::F46; }
};

Hardware Hardware_Of(uint16_t product, uint16_t version);

} // namespace sim
