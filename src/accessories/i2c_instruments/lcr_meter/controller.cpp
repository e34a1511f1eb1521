/*
 * Sends commands to the LCR meter's controller and, through the Bridge, messages to the chips on
 * its local bus. Tell and Ask carry the chip traffic, and the relay functions are built on Tell.
 * They share the record Meter: its transfer area is reused from one transfer to the next, and its
 * Relays field is the only copy of the relay outputs kept here.
 */
#include "accessories/i2c_instruments/lcr_meter/controller.h"

#include <algorithm>

#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/bridge.h"
#include "accessories/i2c_instruments/first_failure.h"
#include "accessories/i2c_instruments/lcr_meter/record.h"

namespace qmb::lcr {
namespace {

constexpr Bridge Controller{Bus_Address::LCR_Meter, Meter.Transfer_Area};

// These bits of a clock setting are a shift: Slow, 0xF3, gives 3 and so an eighth of
// Fastest_Clock, while 0xF0 and 0x70 leave it whole.
constexpr uint8_t Clock_Halvings = 0x03;

constexpr I2C_Address Relay_Expander = 0x82;
constexpr uint8_t Reference_Path_Bit = 0x01;
constexpr uint8_t Range_Bits = 0x06;
constexpr uint8_t Not_Sweeping_Bit = 0x08;
constexpr int32_t Last_Switched_Range = 3;

// Changes the relays in mask and resends the others from the record: 0x0F with mask 0x06 and bits
// 0x04 becomes 0x0D. The bits must lie within the mask. The record changes even if the write
// fails.
Error::Code Set_Relays(uint8_t mask, uint8_t bits)
{
    Meter.Relays = (Meter.Relays & ~mask) | bits;
    return Tell(Relay_Expander, {Expander::Output, Meter.Relays});
}

} // namespace

Error::Code Send(KVT_5521_LCR_Command command, const std::vector<uint8_t>& arguments)
{
    Meter.Command = command;
    return Write_I2C_Accessory({Bus_Address::LCR_Meter, static_cast<uint8_t>(command), arguments});
}

Error::Code Send_Staged(KVT_5521_LCR_Command command, const std::vector<uint8_t>& arguments)
{
    // The copy checks no length, so the arguments must fit into the transfer area.
    std::ranges::copy(arguments, std::begin(Meter.Transfer_Area));
    return Send(command, arguments);
}

Error::Code Read_Status()
{
    Meter.Command = KVT_5521_Read_Status;
    return Controller.Read_Status();
}

Error::Code Tell(I2C_Address chip, const Chip_Message& message)
{
    Meter.Command = KVT_5521_Local_Write;
    Controller.Stage(chip, message);
    // A failure of any kind becomes the one error code below; the bridge's own code is dropped.
    const bool written = Is_Identified() && Controller.Write_Staged() == Error::None;
    return written ? Error::None : Error::LCR_Internal_Write_Failed;
}

// Returns a view of the transfer area, not a copy, so the caller must use it before the next
// transfer.
std::optional<Const_Bytes> Ask(I2C_Address chip, uint8_t count)
{
    Meter.Command = KVT_5521_Local_Read;
    if (Controller.Read(chip, count) != Error::None)
        return {};
    return Controller.Reply();
}

Error::Code Write_Staged()
{
    const uint8_t count = Meter.Transfer_Area[0];
    return count <= Bridge::Max_Write ? Controller.Write_Staged() : Error::LCR_Invalid_Command;
}

Error::Code Read_Staged()
{
    // The host stages the count in byte 0 and the chip's address in byte 1.
    const uint8_t count = Meter.Transfer_Area[0];
    const I2C_Address chip = Meter.Transfer_Area[1];
    if (count > Bridge::Max_Read)
        return Error::LCR_Invalid_Command;
    return Ask(chip, count) ? Error::None : Error::LCR_Internal_Read_Failed;
}

Error::Code Select_Clock(Clock clock)
{
    const auto setting = static_cast<uint8_t>(clock);
    // Every frequency is programmed as a fraction of this. A write that fails may still have reached the meter, so
    // the record holds the clock asked for, and the host sees the failure.
    Meter.Converter_Clock = Fastest_Clock >> (setting & Clock_Halvings);
    return Send_Staged(KVT_5521_Select_Clock, {setting});
}

// The outputs get their levels before they are driven, so that no relay clicks.

Error::Code Set_Up_Relays()
{
    // If the levels cannot be written, the second step is skipped and the pins are not made
    // outputs.
    return Run_Until_Failure([] { return Set_Relays(All_Relays_Released, All_Relays_Released); },
                             [] {
                                 return Tell(Relay_Expander, {Expander::Configuration, Expander::All_Outputs});
                             });
}

Error::Code Release_Relays()
{
    return First_Failure({Set_Relays(All_Relays_Released, All_Relays_Released),
                          Tell(Relay_Expander, {Expander::Configuration, Expander::All_Outputs})});
}

Error::Code Select_Path(Path path)
{
    return Set_Relays(Reference_Path_Bit, path == Path::Reference ? Reference_Path_Bit : 0);
}

Path Selected_Path()
{
    return (Meter.Relays & Reference_Path_Bit) != 0 ? Path::Reference : Path::Sample;
}

// The index sits one bit up: 1 gives 0x02 and 3 gives 0x06. An index above 3 gives the same relays
// as 0.
Error::Code Select_Range(int32_t index)
{
    return Set_Relays(Range_Bits, index <= Last_Switched_Range ? index << 1 : 0);
}

Error::Code Set_Sweep_Relay(bool sweeping)
{
    return Set_Relays(Not_Sweeping_Bit, sweeping ? 0 : Not_Sweeping_Bit);
}

} // namespace qmb::lcr
