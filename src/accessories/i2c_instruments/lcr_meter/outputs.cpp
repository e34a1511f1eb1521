/*
 * Turns the volts and times in the record into what the meter's DAC, ADC, switches and controller
 * take. The DAC and ADC are spoken to as chips at their own addresses, the switches with bus
 * writes to the meter, and the pulse with one command to the controller. Volts are converted with
 * the calibration in the record, so that has to be loaded before they mean anything.
 */
#include "accessories/i2c_instruments/lcr_meter/outputs.h"

#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/converters.h"
#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/lcr_meter/controller.h"
#include "accessories/i2c_instruments/lcr_meter/record.h"

namespace qmb::lcr {
namespace {

Error::Code Move(Switch which, bool on)
{
    return Write_I2C_Accessory({Bus_Address::LCR_Meter, static_cast<uint8_t>(which), {on}});
}

// A voltage that has no code under this calibration sends nothing, so the output stays at its
// former level.
Error::Code Set_DAC(DAC_Chip::Channel channel, double volts, const Instrument_DAC_Calibration& calibration)
{
    const auto code = DAC_Code(volts, calibration);
    return code ? Tell(DAC_Chip::Address, DAC_Chip::Set(channel, *code)) : DAC_Out_Of_Range;
}

Error::Code Check(int32_t time, const KVT_5521_Time_Limits& limits, Error::Code too_short, Error::Code too_long)
{
    // Both limits are themselves allowed: with 10 and 65 000, a time of 10 passes and 9 is too
    // short.
    if (time < limits.Minimum)
        return too_short;
    return time > limits.Maximum ? too_long : Error::None;
}

/// The controller's timer counts up from this to its overflow, four counts to the unit of time.
uint32_t Timer_Preset(int32_t time, const KVT_5521_Time_Limits& limits)
{
    // With a base of 7, a time of 10 gives 65 535 - 4 * 3 = 65 523. Long times go below zero and
    // wrap in 32 bits, which unsigned arithmetic permits: 65 000 gives 0xFFFD087B.
    return 0xFFFFU - 4U * (static_cast<uint32_t>(time) - static_cast<uint32_t>(limits.Base));
}

} // namespace

Error::Code Set_Switch(Switch which, bool on)
{
    if (which == Switch::C7 && on)
        return First_Failure({Move(Switch::C5, true), Move(Switch::C7, true)});
    if (which == Switch::C5 && !on)
        return First_Failure({Move(Switch::C7, false), Move(Switch::C5, false)});
    return Move(which, on);
}

Error::Code Set_Up_DAC(uint8_t reference)
{
    return Tell(DAC_Chip::Address, DAC_Chip::Set_Up(reference));
}

Error::Code Set_Up_ADC()
{
    return Tell(ADC_Chip::Address, ADC_Chip::Set_Up());
}

Error::Code Set_Vout1()
{
    return Set_DAC(DAC_Chip::A, Meter.Vout1_Volts, Meter.Vout1_Calibration);
}

Error::Code Set_Vout2()
{
    return Set_DAC(DAC_Chip::B, Meter.Vout2_Volts, Meter.Vout2_Calibration);
}

Error::Code Pulse()
{
    // Times and levels are all checked before a byte is sent. If both times are bad, the delay's
    // error is the one returned.
    const Error::Code refusal = First_Failure({
        Check(Meter.Pulse_Delay, Meter.Pulse_Delay_Limits, Error::LCR_Pulse_Delay_Too_Short,
              Error::LCR_Pulse_Delay_Too_Long),
        Check(Meter.Pulse_Time, Meter.Pulse_Time_Limits, Error::LCR_Pulse_Too_Short, Error::LCR_Pulse_Too_Long),
    });
    if (refusal != Error::None)
        return refusal;
    const auto first_level = DAC_Code(Meter.Pulse_Volts[0], Meter.Vout1_Calibration);
    const auto second_level = DAC_Code(Meter.Pulse_Volts[1], Meter.Vout1_Calibration);
    if (!first_level || !second_level)
        return DAC_Out_Of_Range;

    // The controller takes these low byte first, the DAC's codes too.
    std::vector<uint8_t> arguments{0, Meter.Pulse_Mode};
    // The word's type sets how many bytes go out, so changing a type changes the command. A timer
    // preset of 65 523 is four bytes: F3, FF, 00, 00.
    const auto append = [&](auto word) {
        for (size_t k = 0; k < sizeof word; ++k)
            arguments.push_back(Byte_Of(word, k));
    };
    append(Timer_Preset(Meter.Pulse_Delay, Meter.Pulse_Delay_Limits));
    append(Timer_Preset(Meter.Pulse_Time, Meter.Pulse_Time_Limits));
    append(*first_level);
    append(*second_level);
    return Send(KVT_5521_Pulse, arguments);
}

Error::Code Read_ADC()
{
    // Its counts would pass for volts that it did not measure.
    if (!Is_Calibrated())
        return Error::LCR_Internal_Write_Failed;
    // The chip has to be pointed at its result first, as the read that follows names no register.
    if (const Error::Code error = Tell(ADC_Chip::Address, ADC_Chip::Point_At_Result()); error != Error::None)
        return error;
    const auto reply = Ask(ADC_Chip::Address, ADC_Chip::Result_Size);
    if (!reply)
        return Error::LCR_Internal_Write_Failed;
    // The result is signed and comes high byte first, so FF FE is -2 counts. The record keeps its
    // former volts when a step above fails.
    Meter.ADC_Volts = ADC_Volts(Load_BE<int16_t>(*reply), Meter.ADC_Calibration);
    return Error::None;
}

} // namespace qmb::lcr
