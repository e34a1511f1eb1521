#include "accessories/amplifiers/field_board.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "accessories/bus/addresses.h"
#include "common/conversions.h"
#include "common/export_guard.h"
#include "platform/host.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr uint32_t Channel_Count = 8;
constexpr auto Settling_Time = 10ms;

constexpr std::array<std::optional<I2C_Address>, Channel_Count> DAC_Addresses{0x20,         0x24, 0x44, 0x60,
                                                                              std::nullopt, 0xC0, 0xE0, 0xE4};
constexpr double DAC_Full_Scale_mV = 10036;
constexpr uint8_t DAC_Load = 0x00;
constexpr uint8_t DAC_Load_And_Update = 0x30;

// The pins of a channel's expander
constexpr uint8_t Relay_Closed = 0x02;
constexpr uint8_t ADC_Released = 0x04;

constexpr uint8_t ADC_Result = 0;
constexpr uint8_t ADC_Configuration = 1;
constexpr double ADC_Volts_Per_Count = 0.0003125;

/// The channels' expanders stand side by side on the bus, from this address up.
constexpr I2C_Address First_Relay_Expander = 0x30;

I2C_Address Relay_Expander(uint32_t channel)
{
    return First_Relay_Expander + I2C_Address_Step * (channel % Channel_Count);
}

/// Offset binary. Positive full scale is one count short, or it would wrap to negative full scale.
uint16_t DAC_Code(double volts)
{
    constexpr int32_t half_range = 32768;
    const int32_t counts = Truncate(volts * half_range * 1000 / DAC_Full_Scale_mV);
    return static_cast<uint16_t>(std::clamp(counts, -half_range, half_range - 1) + half_range);
}

/// Makes the relay's and the ADC's pins outputs. False when the expander does not answer, or the write fails.
bool Configure_Relay_Expander(uint32_t channel)
{
    constexpr auto inputs = static_cast<uint8_t>(~(Relay_Closed | ADC_Released));
    const I2C_Address expander = Relay_Expander(channel);
    return Probe_I2C_Address(expander) && Write_I2C_Register(expander, Expander::Configuration, inputs);
}

/// The expander's outputs, once its two pins have been made outputs.
std::optional<uint8_t> Read_Relay_Outputs(uint32_t channel)
{
    if (!Configure_Relay_Expander(channel))
        return {};
    return Read_I2C_Register(Relay_Expander(channel), Expander::Output);
}

/// Opening is safe whatever the expander says, so a relay is opened even when making its pins outputs, or reading
/// them, failed: they may have been made outputs before. One whose outputs could not be read opens with the ADC free.
bool Open_Relay(uint32_t channel)
{
    constexpr auto inputs = static_cast<uint8_t>(~(Relay_Closed | ADC_Released));
    const I2C_Address expander = Relay_Expander(channel);
    if (!Probe_I2C_Address(expander))
        return false;
    const bool configured = Write_I2C_Register(expander, Expander::Configuration, inputs);
    const std::optional<uint8_t> outputs = Read_I2C_Register(expander, Expander::Output);
    const auto opened = static_cast<uint8_t>(outputs.value_or(0xFF) & ~Relay_Closed);
    return Write_I2C_Register(expander, Expander::Output, opened) && configured && outputs;
}

bool Set_I2C_Relay_State(bool closed, uint32_t channel)
{
    if (!closed) {
        const bool opened = Open_Relay(channel);
        platform::Sleep(Settling_Time);
        return opened;
    }
    const std::optional<uint8_t> outputs = Read_Relay_Outputs(channel);
    if (!outputs || !Write_I2C_Register(Relay_Expander(channel), Expander::Output, *outputs | Relay_Closed))
        return false;
    platform::Sleep(Settling_Time);
    return true;
}

bool Get_I2C_Relay_State(uint32_t channel)
{
    if (!Tester_I2C_Bus_Present)
        return false;
    // Pins made outputs before still hold the relay's state when they cannot be made outputs again.
    static_cast<void>(Configure_Relay_Expander(channel));
    return (Read_I2C_Register(Relay_Expander(channel), Expander::Output).value_or(0) & Relay_Closed) != 0;
}

/// Runs `access` with the channel on the ADC, and releases it whatever happens: two channels there would fight.
template <typename Access>
bool With_ADC_On(uint32_t channel, Access access)
{
    const I2C_Address expander = Relay_Expander(channel);
    if (!Probe_I2C_Address(expander))
        return false;
    const std::optional<uint8_t> outputs = Read_I2C_Register(expander, Expander::Output);
    if (!outputs)
        return false;

    const bool done = Write_I2C_Register(expander, Expander::Output, *outputs & ~ADC_Released) && access();
    const int32_t outcome = Last_Driver_Error;
    const bool released = Write_I2C_Register(expander, Expander::Output, *outputs | ADC_Released);
    if (!done)
        Last_Driver_Error = outcome;
    return done && released;
}

std::optional<double> Read_I2C_DAC_Voltage(uint32_t channel)
{
    std::array<uint8_t, 2> result{};
    const auto convert = [&] {
        return Write_I2C_Bytes(Bus_Address::Field_ADC, {ADC_Result}) && Read_I2C_Bytes(Bus_Address::Field_ADC, result);
    };
    if (!With_ADC_On(channel, convert))
        return {};
    return Load_BE<uint16_t>(result) * ADC_Volts_Per_Count;
}

void Configure_I2C_ADC_Channel(uint32_t channel)
{
    With_ADC_On(channel, [] { return Write_I2C_Bytes(Bus_Address::Field_ADC, {ADC_Configuration, 0x00, 0x20}); });
}

bool Set_And_Remember_Voltage(double volts, uint32_t channel)
{
    if (!Set_I2C_DAC_Voltage(volts, channel))
        return false;
    Last_I2C_DAC_Volts = volts;
    Last_I2C_DAC_Channel = channel;
    return true;
}

} // namespace

bool Set_I2C_DAC_Voltage(double volts, uint32_t channel)
{
    const std::optional<I2C_Address> dac = DAC_Addresses[std::min(channel, Channel_Count - 1)];
    if (!dac || !Probe_I2C_Address(*dac))
        return false;
    if (std::isnan(volts) || std::abs(volts * 1000) > DAC_Full_Scale_mV) {
        Record_Error(Error::Field_DAC_Out_Of_Range);
        return false;
    }

    const uint16_t code = DAC_Code(volts);
    // The second write carries the code again, so it alone decides.
    Write_I2C_Bytes(*dac, {DAC_Load, Byte_Of(code, 1), Byte_Of(code, 0)});
    if (!Write_I2C_Bytes(*dac, {DAC_Load_And_Update, Byte_Of(code, 1), Byte_Of(code, 0)}))
        return false;
    platform::Sleep(Settling_Time);
    return true;
}

void Reset_Field_Board()
{
    Last_I2C_DAC_Volts = 0.0; // Whatever was remembered was set on the tester selected before.
    for (uint32_t channel = 0; channel < Channel_Count; ++channel) {
        Set_And_Remember_Voltage(0.0, channel);
        Set_I2C_Relay_State(true, channel);
        Configure_I2C_ADC_Channel(channel);
        platform::Sleep(Settling_Time);
    }
}

void Switch_Field_Board_Off()
{
    for (uint32_t channel = 0; channel < Channel_Count; ++channel) {
        Set_And_Remember_Voltage(0.0, channel);
        Set_I2C_Relay_State(false, channel);
    }
}

} // namespace qmb

using namespace qmb;

uint32_t QMB_CALL Set_Voltage_on_I2C_DAC(double volts, uint32_t channel)
{
    return Guarded(false, [&] { return Set_And_Remember_Voltage(volts, channel); });
}

bool QMB_CALL Read_Voltage_on_I2C_DAC(double* volts, uint32_t channel)
{
    if (volts == nullptr)
        return false;
    const std::optional<double> reading = Guarded(std::nullopt, [&] { return Read_I2C_DAC_Voltage(channel); });
    *volts = reading.value_or(0.0);
    return reading.has_value();
}

bool QMB_CALL Set_I2C_DAC_Relay(uint8_t on, uint32_t channel)
{
    return Guarded(false, [&] { return Set_I2C_Relay_State(on != 0, channel); });
}

uint32_t QMB_CALL Get_I2C_DAC_Relay(uint32_t channel)
{
    return Guarded(false, [&] { return Get_I2C_Relay_State(channel); });
}
