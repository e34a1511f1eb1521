// The vibrometer's part in a hysteresis measurement. The tester samples the controller's analog output, and after each
// cycle a range moves one step until the signal suits it.
//
// A RAZ-E-110, over TCP, gives displacement to the first auxiliary input and velocity to the second. An REV-500, on a
// serial port, has one output, at the first input, which either of its decoders can drive.
#pragma once

#include <span>

#include "QMB_USB_Driver.h"

namespace qmb {

/// An object serves one measurement. Every failure has been shown to the user when a call returns.
class Vibrometer_Ranging {
public:
    enum class Verdict { Settled, Measure_Again, Failed };

    explicit Vibrometer_Ranging(Vibrometer_Settings_Record& settings);

    /// Puts the controller on the record's ranges. False unless it has accepted every setting.
    [[nodiscard]] bool Prepare_Vibrometer_For_Hysteresis() const;
    /// Comes before each cycle. False when the output would carry another quantity than the one wanted.
    [[nodiscard]] bool Select_First_Output();
    /// The whole ranging decision of a cycle, once the tester's level is settled. `measured`: the points are this
    /// cycle's, and hold charges. Velocity is ranged first and displacement after it. Neither turns back to a more
    /// sensitive range once it has left one, so the cycles end even when the signal falls between two ranges.
    Verdict Judge_Cycle(std::span<const Result_Record> points, bool measured);

private:
    enum class Output { Not_Chosen, Velocity, Displacement };
    struct Range_List;

    void Set_REV_500_Velocity_Output();
    bool Set_REV_500_Displacement_Output();
    bool Change_Vibrometer_Velocity_Gain(std::span<const Result_Record> points);
    bool Change_Vibrometer_Displacement_Gain(std::span<const Result_Record> points);
    bool Step_Range(const Range_List& list, double peak_volts);

    Vibrometer_Settings_Record& settings_;
    const bool tcp_;
    bool ranging_velocity_;
    bool velocity_stepped_down_ = false;
    bool displacement_stepped_down_ = false;
    Output output_ = Output::Not_Chosen;
};

} // namespace qmb
