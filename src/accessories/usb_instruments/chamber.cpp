#include "accessories/usb_instruments/chamber.h"

#include <algorithm>
#include <cmath>

#include "accessories/thermocouple.h"
#include "accessories/usb_instruments/heater.h"
#include "accessories/usb_instruments/philtec.h"
#include "accessories/usb_instruments/stage.h"
#include "common/load_state.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

constexpr auto Defaults =
    With_Heater_Defaults(Thermex_77TX_HXU_Record{.Calibration_Temperatures = {-41, 230, 238}, .Calibration_Word = 325});

Thermex_77TX_HXU_Record Chamber = Defaults;
/// The last reset saw a chamber on the bus. Its heater can be switched off even if the record says "absent".
bool Chamber_Found = false;
const Load_State Chamber_State{Chamber, Chamber_Found};
/// The last reset read both pages of the calibration memory into the record.
bool Calibration_Read = false;
/// The last reset read the first page, the blocks.
bool Blocks_Read = false;
const Load_State Calibration_State{Calibration_Read, Blocks_Read};

constexpr uint8_t Initialise_Argument = 0x80;
constexpr uint8_t Motor_Setup_Argument = 3;
constexpr uint32_t First_Version_With_Digital_Reads = 0x0606;

// ---- Heater

/// The chamber counts quarter degrees from absolute zero.
double Counts_Of(double celsius)
{
    return (celsius - Heater_Off_Celsius) * Heater_Counts_Per_Degree;
}

double Celsius_Of(Const_Bytes counts)
{
    return Load_LE<uint16_t>(counts) / Heater_Counts_Per_Degree + Heater_Off_Celsius;
}

Error::Code Check_Temperature(double celsius)
{
    if (celsius < Heater_Off_Celsius)
        return Error::Chamber_Set_Point_Too_Low;
    return Counts_Of(celsius) < UINT16_MAX + 1.0 ? Error::None : Error::Chamber_Set_Point_Too_High;
}

Heater_Duty Store_Temperatures(const Stage_Readings& readings)
{
    Decode_Thermocouple(Load_LE<uint32_t>(readings.thermocouple), Chamber);
    Chamber.Set_Point = Celsius_Of(readings.set_point);
    return {.upper_register = readings.duty_upper, .lower_register = readings.duty_lower};
}

void Store_Heater_Status(const Stage_Readings& readings)
{
    Chamber.Heater_Percent = Store_Temperatures(readings).Inverted_Percent();
}

Error::Code Send_Set_Point(Stage& stage, double celsius, const Gain_Words& gains)
{
    Chamber.Set_Point = Chamber.Requested_Set_Point = celsius;
    Accessory_Packet arguments;
    Append_Set_Point(arguments, static_cast<uint16_t>(Counts_Of(celsius)), gains, std::endian::little);
    Stage_Readings readings{};
    if (const Error::Code error = stage.Send_Set_Point(arguments, readings))
        return error;
    Chamber.Heater_Percent = Store_Temperatures(readings).Percent();
    std::ranges::fill(Chamber.Cleared_By_Set_Point, 0.0);
    return Error::None;
}

std::optional<Gain_Words> Recorded_Gains()
{
    return Encode_Gains(Chamber.Kp, Chamber.Ki, Chamber.Kd);
}

/// Nothing that the record says keeps this from being sent.
Error::Code Switch_Heater_Off(Stage& stage)
{
    return Send_Set_Point(stage, Heater_Off_Celsius, Recorded_Gains().value_or(Gain_Words{}));
}

Error::Code Set_Temperature(Stage& stage, double celsius)
{
    if (celsius == Heater_Off_Celsius)
        return Switch_Heater_Off(stage);
    if (const Error::Code error = Check_Temperature(celsius))
        return error;
    // The host can write the gains into the record, past the check of the export that sets them.
    const std::optional<Gain_Words> gains = Recorded_Gains();
    return gains ? Send_Set_Point(stage, celsius, *gains) : Error::Chamber_Invalid_Command;
}

/// The gains go out with the next set point. Storing them sends nothing, so the call gives back the last error as the
/// calls before left it.
Error::Code Set_Gains(const Stage& stage, const double* kp, const double* ki, const double* kd)
{
    if (kp == nullptr || ki == nullptr || kd == nullptr || !Encode_Gains(*kp, *ki, *kd))
        return Error::Chamber_Invalid_Command;
    Chamber.Kp = *kp;
    Chamber.Ki = *ki;
    Chamber.Kd = *kd;
    return stage.Last_Error();
}

// ---- The chamber as a stage

constexpr Stage_Error_Bit Error_Bits[] = {
    {0x08, Error::Chamber_Set_Point_Too_Low},
    {0x10, Error::Chamber_Set_Point_Too_High},
    {0x20, Error::Chamber_Over_Temperature},
    {0x40, Error::Philtec_Not_Communicating},
};

constexpr Stage_Model Model{.interface_guid = Thermex_77TX_Interface_Guid,
                            .not_initialised_message = "The Thermex 77TX is not initialized.",
                            .error_message = "The Thermex 77TX has an error.",
                            .error_bits = Error_Bits,
                            .store_heater_status = Store_Heater_Status};

// The calls that do not wait with the default patience.
/// 200 ms between polls while the sensor sets Vout.
constexpr Stage_Patience Vout_Patience{.motor_polls = 50, .sensor_polls = 50, .pause_before_poll = 200ms};
/// For Cancel_Measurement, where the high voltage waits behind the motor's stop.
constexpr Stage_Patience Cancel_Patience{.motor_polls = 10, .sensor_polls = 1, .transfer_timeout = 100ms};
/// The pause turns the counts into times that hold on any computer: 30 s for the motor, 5 s for the sensor.
constexpr Stage_Patience Unload_Patience{.motor_polls = 600, .sensor_polls = 100, .pause_before_poll = 50ms};

Stage The_Chamber(const Stage_Patience& patience = {})
{
    return {Model, Chamber, patience};
}

template <typename Body>
int32_t Chamber_Export(Body body) noexcept
{
    return Accessory_Export([&] { return The_Chamber().Run(body); });
}

template <typename Body>
int32_t Chamber_Export(Stage_Command command, Body body) noexcept
{
    return Accessory_Export([&] { return The_Chamber().Run(command, body); });
}

// ---- Motor

// A longer move is made in sixteenths of a step, at sixteen times the rate.
constexpr int32_t Most_Whole_Steps = 10;
constexpr int64_t Microsteps_Per_Step = 16;
constexpr uint8_t Motor_Microsteps = 0x02;
constexpr uint16_t Whole_Step_Ticks = 6000;
constexpr uint16_t Microstep_Ticks = 375;
constexpr int64_t Most_Counted_Steps = 65504;
constexpr uint32_t End_Of_Travel_Bit = 0x10;

constexpr int32_t Counted_Mode = 1;
constexpr int32_t Full_Travel_Mode = 6;
constexpr int32_t Extend = 0;
constexpr int32_t Retract = 1;
constexpr int32_t Back_Off_Steps = 200;

/// The step timer counts up to its overflow, so it is loaded with the negative of the period.
Error::Code Set_Step_Period(Stage& stage, uint16_t ticks)
{
    const uint32_t reload = 0x10000U - ticks;
    return stage.Send(Stage_Commands::Motor_Speed, {Byte_Of(reload, 0), Byte_Of(reload, 1), 0, 0});
}

/// What a move does when its speed cannot be set.
enum class Without_Speed {
    Refused, ///< it is not made, since its steps would not take the time that they were asked to take
    Made,    ///< it is made at the speed set before, and the speed's failure is returned
};

Error::Code Move_Motor(Stage& stage, int32_t steps, int32_t direction, int32_t mode,
                       Without_Speed without_speed = Without_Speed::Refused)
{
    if (steps < 0)
        return Error::Chamber_Step_Count;

    const bool microsteps = steps > Most_Whole_Steps;
    const uint8_t flags = (microsteps ? Motor_Microsteps : 0) | (mode == Counted_Mode ? Motor_Mode_1_Flags : 0);
    const auto count =
        static_cast<uint16_t>(std::min(steps * (microsteps ? Microsteps_Per_Step : 1), Most_Counted_Steps));
    const Error::Code speed = Set_Step_Period(stage, microsteps ? Microstep_Ticks : Whole_Step_Ticks);
    if (speed != Error::None && without_speed == Without_Speed::Refused)
        return speed;
    const auto first_failure = [speed](Error::Code error) { return speed != Error::None ? speed : error; };
    if (const Error::Code error = stage.Move_Motor(direction, flags, mode == Full_Travel_Mode ? Run_To_The_End : count))
        return first_failure(error);

    if ((Chamber.Status.Status_Word & End_Of_Travel_Bit) != 0)
        return speed;
    const Error::Code error = stage.Send(Stage_Commands::Motor_Enable, {0});
    return first_failure(error != Error::None ? error : stage.Send(Stage_Commands::Motor_Enable, {1}));
}

/// Runs to the end of the travel and backs off from it. At whatever speed was set before, a retract still brings the
/// probe in, which is safer than leaving it out; it then ends with the speed's failure, short of the back-off.
Error::Code Travel(Stage& stage, int32_t direction)
{
    const Without_Speed without_speed = direction == Retract ? Without_Speed::Made : Without_Speed::Refused;
    if (const Error::Code error = Move_Motor(stage, Run_To_The_End, direction, Full_Travel_Mode, without_speed))
        return error;
    return Move_Motor(stage, Back_Off_Steps, direction == Extend ? Retract : Extend, Counted_Mode);
}

// ---- Sensor

constexpr double Lowest_Vout = 2.5;

bool Has_D_Series_Sensor()
{
    return Text_In(Chamber.Sensor.Model) == Philtec_D_Series;
}

bool Lacks_Digital_Reads()
{
    return Chamber.Present != 0 && Chamber.Device_Version < First_Version_With_Digital_Reads;
}

Error::Code Get_Sensor_Config(Stage& stage)
{
    return Get_Philtec_Config(stage, Chamber.Sensor, {Philtec_D_Series, "dd"});
}

Error::Code Get_Sensor_Target(Stage& stage)
{
    return Get_Philtec_Target(stage, Chamber.Sensor,
                              Has_D_Series_Sensor() ? Philtec_D_Series_Gain_Keyword : Philtec_Gain_Keyword);
}

// ---- Calibration and reset

Error::Code Read_Calibration_Blocks(Stage& stage)
{
    const Error::Code error = stage.Read_Calibration_Blocks();
    Blocks_Read = error == Error::None;
    return error;
}

Error::Code Read_Calibration_Settings(Stage& stage)
{
    Stage_Calibration_Settings settings{};
    if (const Error::Code error = stage.Read_Calibration_Settings(settings))
        return error;
    std::ranges::transform(settings.temperatures, Chamber.Calibration_Temperatures,
                           [](Const_Bytes counts) { return static_cast<int32_t>(std::floor(Celsius_Of(counts))); });
    // The reset goes on past blocks that it cannot read: the record is the chamber's only when both pages came.
    Calibration_Read = Blocks_Read;
    return Error::None;
}

Error::Code Write_Calibration(Stage& stage)
{
    // The pages would be written from the defaults, over what the chamber holds.
    if (!Calibration_Read)
        return Error::Chamber_Write_Failed;
    Stage_Calibration_Settings settings{};
    for (size_t index = 0; index < std::size(settings.temperatures); ++index) {
        const double celsius = Chamber.Calibration_Temperatures[index];
        if (const Error::Code error = Check_Temperature(celsius))
            return error;
        Store_LE<2>(settings.temperatures[index], 0, static_cast<uint16_t>(Counts_Of(celsius)));
    }
    return stage.Write_Calibration(settings);
}

/// Heater and motor are of use without the sensor, so only a sensor of the wrong model is a failure of the reset. A
/// chamber that says that its sensor does not answer is not asked for the sensor's texts.
Error::Code Read_Sensor(Stage& stage)
{
    if (stage.Read_Status() == Error::Philtec_Not_Communicating)
        return Error::None;
    if (Get_Sensor_Config(stage) == Error::Philtec_Unknown_Model)
        return Error::Philtec_Unknown_Model;
    Get_Sensor_Target(stage);
    return Error::None;
}

/// Once told to initialise, the chamber is taken as initialised until a status says otherwise: a status that cannot be
/// read then must not keep the motor's set-up and the probe's retract from being sent.
Error::Code Initialise(Stage& stage)
{
    const Error::Code error = stage.Send(Stage_Commands::Initialise, {Initialise_Argument, 0, 0, 0});
    if (error == Error::None)
        stage.Take_As_Initialised_Until_A_Status();
    return error;
}

/// An error that the chamber reports of itself is no failure of the reset.
Error::Code Wait_Until_Idle(Stage& stage)
{
    return stage.Wait_Until_Idle().failure;
}

Error::Code Set_Up_Motor(Stage& stage)
{
    return stage.Send(Stage_Commands::Motor_Setup, {Motor_Setup_Argument, 0, 0, 0});
}

Error::Code Set_Whole_Step_Period(Stage& stage)
{
    return Set_Step_Period(stage, Whole_Step_Ticks);
}

Error::Code Retract_Probe(Stage& stage)
{
    return Travel(stage, Retract);
}

struct Reset_Step {
    Error::Code (*take)(Stage&);
    /// Taken only while the record says that the chamber is present.
    bool needs_present;
};

// The reset after the descriptor takes every step whatever the one before gave: heater and motor need no calibration,
// so a calibration that cannot be read leaves the record's defaults and ends nothing. Error 179 from the sensor marks
// the record absent. The heater is switched off whatever the record says, so that a found chamber is never left
// heating.
// clang-format off
constexpr Reset_Step Reset_Steps[] = {
    // step                      needs present
    {Read_Calibration_Blocks,    true},  // 0xC8 [0x20][0x08][0]
    {Read_Calibration_Settings,  true},  // 0xC8 [0x20][0x28][0]
    {Read_Sensor,                true},  // status, unless 180 the sensor's config and target
    {Initialise,                 true},  // 0xA8 with 128
    {Wait_Until_Idle,            true},  // status
    {Set_Up_Motor,               true},  // 0xA1 with 3
    {Set_Whole_Step_Period,      true},  // 0xA7 with -6000
    {Switch_Heater_Off,          false}, // set point -273.0, 0xC0
    {Retract_Probe,              true},  // Motor_Retract
};
// clang-format on

/// Gives the reset's first failure. A chamber that is not found is left alone. One whose descriptor cannot be read is
/// absent, so that only its heater is switched off.
Error::Code Reset(Stage& stage)
{
    Chamber = Defaults;
    Calibration_Read = Blocks_Read = false;
    const Error::Code identity = stage.Identify();
    Chamber_Found = identity != Error::Chamber_Not_Attached;
    if (!Chamber_Found)
        return identity;

    Error::Code first_failure = identity;
    for (const Reset_Step& step : Reset_Steps) {
        if (step.needs_present && Chamber.Present == 0)
            continue;
        const Error::Code error = step.take(stage);
        if (first_failure == Error::None)
            first_failure = error;
    }
    return first_failure;
}

} // namespace

Error::Code Set_Chamber_Digital_Reads(bool on)
{
    if (Lacks_Digital_Reads())
        return Error::None;
    return The_Chamber().Run([&](Stage& stage) { return stage.Send(Stage_Commands::Digital_Reads, {uint8_t{on}}); });
}

void Stop_Chamber_Motor_Briefly()
{
    if (Chamber.Present != 0)
        The_Chamber(Cancel_Patience).Reach([](Stage& stage) { return stage.Stop_Motor(); }, Stage_Box::Withheld);
}

void Reset_Thermex_77TX()
{
    The_Chamber().Reach(Reset, Stage_Box::Shown);
}

void Reset_Thermex_77TX_For_Unload()
{
    The_Chamber(Unload_Patience).Reach(Reset, Stage_Box::Withheld);
}

} // namespace qmb

using namespace qmb;

Thermex_77TX_HXU_Record* QMB_CALL Get_Thermex_77TX_HXU()
{
    return &Chamber;
}

int32_t QMB_CALL Thermex_77TX_Read_Status(Thermex_77TX_HXU_Record* copy)
{
    return Accessory_Export([&] { return Copy_Stage_Status(The_Chamber(), Chamber, copy); });
}

int32_t QMB_CALL Thermex_77TX_Set_Temperature(double celsius)
{
    return Accessory_Export([&] {
        if (celsius == Heater_Off_Celsius && Chamber_Found && Chamber.Present == 0)
            return The_Chamber().Reach(Switch_Heater_Off, Stage_Box::Shown);
        return The_Chamber().Run(Stage_Commands::Set_Point,
                                 [&](Stage& stage) { return Set_Temperature(stage, celsius); });
    });
}

int32_t QMB_CALL Thermex_77TX_Heater_Off()
{
    return Thermex_77TX_Set_Temperature(Heater_Off_Celsius);
}

int32_t QMB_CALL Thermex_77TX_Set_KpKiKd(const double* kp, const double* ki, const double* kd)
{
    return Chamber_Export([&](const Stage& stage) { return Set_Gains(stage, kp, ki, kd); });
}

int32_t QMB_CALL Thermex_77TX_Motor_Move(int32_t steps, int32_t direction, int32_t mode)
{
    return Chamber_Export(Stage_Commands::Move,
                          [&](Stage& stage) { return Move_Motor(stage, steps, direction, mode); });
}

int32_t QMB_CALL Thermex_77TX_Motor_Extend()
{
    return Chamber_Export(Stage_Commands::Move, [](Stage& stage) { return Travel(stage, Extend); });
}

int32_t QMB_CALL Thermex_77TX_Motor_Retract()
{
    return Chamber_Export(Stage_Commands::Move, [](Stage& stage) { return Travel(stage, Retract); });
}

int32_t QMB_CALL Thermex_77TX_Motor_Stop()
{
    return Chamber_Export([](Stage& stage) { return stage.Stop_Motor(); });
}

int32_t QMB_CALL Thermex_77TX_Set_Philtec_Digital_Reads(int32_t on)
{
    constexpr int32_t Unsupported = 1;
    return Lacks_Digital_Reads() ? Unsupported : Accessory_Export([&] { return Set_Chamber_Digital_Reads(on != 0); });
}

int32_t QMB_CALL Thermex_77TX_Write_To_LCD(int32_t line, const char* text)
{
    return Chamber_Export([&](Stage& stage) { return stage.Write_To_LCD(line, text); });
}

int32_t QMB_CALL Thermex_77TX_Write_Calibration_Data()
{
    return Chamber_Export(Write_Calibration);
}

int32_t QMB_CALL Thermex_77TX_Get_Philtec_Config()
{
    return Philtec_Export(The_Chamber(), Get_Sensor_Config);
}

int32_t QMB_CALL Thermex_77TX_Get_Philtec_Target()
{
    return Philtec_Export(The_Chamber(), Get_Sensor_Target);
}

int32_t QMB_CALL Thermex_77TX_Get_Philtec_Cal_Table()
{
    return Philtec_Export(The_Chamber(), Get_Philtec_Cal_Table);
}

int32_t QMB_CALL Thermex_77TX_Set_Philtec_Offset(double volts)
{
    return Philtec_Export(The_Chamber(), [&](Stage& stage) {
        return Set_Philtec_Volts(stage, Has_D_Series_Sensor() ? Philtec_D_Series_Set_Offset : Philtec_Set_Offset,
                                 volts);
    });
}

int32_t QMB_CALL Thermex_77TX_Set_Philtec_Vout(double volts)
{
    return Philtec_Export(The_Chamber(Vout_Patience), [&](Stage& stage) {
        return Set_Philtec_Volts(stage, Philtec_Set_Vout, std::isfinite(volts) ? std::max(volts, Lowest_Vout) : volts);
    });
}
