// How many points a waveform should have: no more than the clock and the DAC can tell apart.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "QMB_USB_Driver.h"
#include "common/conversions.h"
#include "common/export_guard.h"
#include "measurement/client.h"
#include "platform/host.h"
#include "tester/models.h"

namespace qmb {
namespace {

// The host's drive profiles.
constexpr int32_t Profile_From_File = 1;
constexpr int32_t Profile_With_All_Points = 9; ///< Neither its amplitude nor a short period thins it out.
constexpr std::array Profiles_In_Quarters{0, 3, 4, 6, 7, 10, 11};

constexpr double Ns_Per_Ms = 1000000.0;
/// Below this period, in ms, families 101 to 103 run on a finer clock.
constexpr double Fine_Clock_Threshold = 0.099;
constexpr double Fine_Clock_Unit = 0.0001;
constexpr double Fine_Clock_Ns = 100;

/// Times in milliseconds.
struct Waveform {
    double volts;
    double period;
    int32_t legs; ///< The points, without the closing one, divide evenly among these.
    double clock_unit;
    bool fine_clock;

    [[nodiscard]] double Nanoseconds() const { return period * Ns_Per_Ms; }
    [[nodiscard]] double Ns_Per_Point(int64_t points) const
    {
        return std::ceil(Nanoseconds() / static_cast<double>(points - 1));
    }

    /// The most points that this many intervals allow.
    [[nodiscard]] int64_t Points_From(int64_t intervals) const
    {
        return std::max<int64_t>(intervals, 0) / legs * legs + 1;
    }

    [[nodiscard]] int64_t Limited(int64_t points, double intervals) const
    {
        return Truncate(intervals) < points ? Points_From(Truncate(intervals)) : points;
    }

    /// Fewer points, where that is needed to give each a whole number of clock ticks.
    [[nodiscard]] int64_t Fitted_To_Clock(int64_t points) const
    {
        const double tick = std::max(std::trunc(clock_unit * Ns_Per_Ms), 1.0);
        const double per_point = Ns_Per_Point(points);
        if (std::fmod(per_point, tick) == 0)
            return points;
        return Points_From(int64_t{1} + Truncate(Nanoseconds() / ((std::trunc(per_point / tick) + 1) * tick)));
    }
};

int32_t Read_Point_Count(const char* path)
{
    if (path == nullptr)
        return -1;
    std::ifstream file(path);
    if (!file)
        return -1;
    std::array<char, 4> digits{};
    file.get(digits.data(), digits.size());
    return static_cast<int32_t>(std::strtol(digits.data(), nullptr, 10));
}

std::nullopt_t Report_Failed_Switch()
{
    platform::Show_Message("The amplifier could not be switched to the range for this voltage", "DC Voltage Error",
                           platform::Icon::None);
    return std::nullopt;
}

/// Selects the range for a voltage and returns its scale; nothing, after a box, when that cannot be done.
std::optional<double> Select_Scale(double volts, bool high_voltage, int32_t channel, const Drive_Info_Record& drive)
{
    Accessory_Configuration_Record accessories = Client_Get_Accessory_Configuration();
    if (!high_voltage || !Is_Route_Number(channel)) {
        const Internal_Range range = Select_Internal_Range_For_Voltage(volts);
        if (range.switch_failed)
            return Report_Failed_Switch();
        return range.Scale();
    }
    const Range_Choice choice =
        Choose_External_Gain(volts, Compute_External_Gain_Scales(accessories), drive, accessories);
    if (choice == Range_Choice::Voltage_Too_High)
        return std::nullopt;
    if (choice == Range_Choice::Switch_Failed)
        return Report_Failed_Switch();
    return From_Thousandths(accessories.Ranges[0][channel - 1].Gain);
}

int64_t Points_That_Resolve(const Waveform& wave, int64_t most, double volts_per_code)
{
    constexpr double Rounding_Slack = 1e-7;
    constexpr int64_t Fewest_To_Fit = 5;

    int64_t points = wave.Limited(most, wave.period / wave.clock_unit + Rounding_Slack);
    if (wave.volts != 0 && wave.volts >= volts_per_code)
        points = wave.Limited(points, wave.legs * wave.volts / volts_per_code);
    if (points < Fewest_To_Fit)
        return points;
    if (wave.fine_clock && wave.Ns_Per_Point(points) != Fine_Clock_Ns)
        return wave.Points_From(Truncate(wave.Nanoseconds() / Fine_Clock_Ns));
    return wave.Fitted_To_Clock(points);
}

struct Point_Query {
    double volts;
    double period;
    int32_t profile;
    int32_t maximum_points;
    bool high_voltage;
    int32_t channel;
    bool keep_clock;
};

int32_t Compute_Point_Count(const Point_Query& query)
{
    constexpr double Periods_Per_Ms = 100000.0;

    const Drive_Info_Record drive = Client_Get_Drive_Info();
    const Clock_Info_Record clock = Client_Get_Clock_Info();
    const std::optional<double> scale = Select_Scale(query.volts, query.high_voltage, query.channel, drive);
    if (!scale)
        return 0;

    const bool fine_clock = clock.Family >= Family_101 && clock.Family <= Family_103 &&
                            query.period < Fine_Clock_Threshold && !query.keep_clock;
    const Waveform wave{.volts = std::abs(query.volts),
                        .period = query.period,
                        .legs = std::ranges::count(Profiles_In_Quarters, query.profile) != 0 ? 4 : 2,
                        .clock_unit = fine_clock ? Fine_Clock_Unit : clock.Min_Period / Periods_Per_Ms,
                        .fine_clock = fine_clock};
    const int64_t most = wave.Points_From(std::min(query.maximum_points, clock.Max_Points));
    const double volts_per_code =
        std::abs(std::ldexp(From_Thousandths(drive.Level.Full_Scale_mV) * 2.0 * *scale, -drive.Level.Bits));
    const int64_t points = query.profile == Profile_With_All_Points ? wave.Fitted_To_Clock(most)
                                                                    : Points_That_Resolve(wave, most, volts_per_code);
    return Saturate(std::min(points, most));
}

} // namespace
} // namespace qmb

int32_t QMB_CALL Set_Points(double volts, double /*unused_offset*/, double period, int32_t mode, int32_t maximum_points,
                            uint8_t use_high_voltage, int32_t channel, int32_t /*unused*/, uint8_t keep_clock,
                            const char* path)
{
    using namespace qmb;
    return Guarded(-1, [=] {
        if (mode == Profile_From_File)
            return Read_Point_Count(path);
        return Compute_Point_Count(
            {volts, period, mode, maximum_points, use_high_voltage != 0, channel, keep_clock != 0});
    });
}
