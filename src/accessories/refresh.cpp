/*
 * Brings the accessories to a known state when a tester is selected, and switches them off at
 * unload. A refresh first powers the bus, then chooses the path to the amplifier boards and idles
 * them, and then resets the instruments one after another; later steps rely on the power and path
 * set by earlier ones. Testers without an accessory bus skip all this but still have their
 * amplifier channels idled. Results of single transfers are not looked at, so an accessory that is
 * absent does not hold up the rest.
 */
#include "accessories/refresh.h"

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/board_records.h"
#include "accessories/amplifiers/external_200v.h"
#include "accessories/amplifiers/field_board.h"
#include "accessories/amplifiers/hv_interface.h"
#include "accessories/amplifiers/range_table.h"
#include "accessories/amplifiers/routes.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/i2c_instruments.h"
#include "common/amplifier_state.h"
#include "platform/host.h"
#include "tester/models.h"
#include "tester/test_head.h"

namespace qmb {
namespace {

void Power_Up_Accessory_Bus()
{
    if (Tester_Family == Family_90) {
        constexpr uint8_t set_bus_power = 0xD1;
        Send_I2C_Accessory_Command({Bus_Address::Internal_Amp_Controller, set_bus_power, {1}});
    } else if (Probe_I2C_Address(Bus_Address::Bus_Power_Expander)) {
        // 0x7F leaves bit 7 clear. In the configuration that makes the pin an output, in the
        // output register it drives the pin low, which switches the power on.
        constexpr uint8_t all_but_power_pin = 0x7F; // The pin is active low.
        Write_I2C_Register(Bus_Address::Bus_Power_Expander, Expander::Configuration, all_but_power_pin);
        Write_I2C_Register(Bus_Address::Bus_Power_Expander, Expander::Output, all_but_power_pin);
    } else {
        return;
    }
    // Gives the accessories time to start before they are probed. It is skipped when there was no
    // power to switch.
    platform::Sleep(100ms);
}

void Set_Up_Amplifier_Channel()
{
    if (Probe_I2C_Address(Bus_Address::Route_Expander)) {
        Write_I2C_Register(Bus_Address::Route_Expander, Route_Register::Output_Configuration, Expander::All_Outputs);
        Write_I2C_Register(Bus_Address::Route_Expander, Route_Register::Status_Configuration, Expander::All_Inputs);
    }
    if (Probe_I2C_Address(Bus_Address::Multiplexer))
        Select_I2C_Mux_Channel(1);
    // Set before the idling, which uses this path. Hardware_Refresh clears it for testers without
    // the bus.
    Use_Tester_I2C_Path = true;
    Idle_All_Amplifier_Channels();

    // The type is read over the bus only if the interface answered the probe.
    if (Probe_I2C_Address(Bus_Address::HV_Interface) && Is_HVI_Type(Refresh_Amp_Board_Type(1).value))
        Idle_Amplifier_Channel(1);
}

/// An accessory that is waiting in its bootloader is asked once; its answer is of no use here.
void Poll_Bootloader()
{
    constexpr uint8_t status_command = 0xB0;
    if (!Probe_I2C_Address(Bus_Address::Bootloader))
        return;
    platform::Sleep(20ms);
    Read_I2C_Accessory(
        {.address = Bus_Address::Bootloader, .command = status_command, .data_length = 8, .frame_length = 4});
}

bool Has_Accessory_Bus()
{
    // Stricter than the test at shutdown, which asks for the tester's bus alone.
    return Tester_I2C_Bus_Present && !Family_Is(Family_110, Family_120);
}

/// The boards are idled over the path that this chooses, once a bus is powered.
void Refresh_I2C_Accessories()
{
    // Done before the test for a bus, so that an identity from the tester selected before does not
    // outlive the change.
    Clear_HVI_Identity_Cache();
    if (!Has_Accessory_Bus())
        return;
    Power_Up_Accessory_Bus();
    Set_Up_Amplifier_Channel();
    External_Amp_Gain = 0;
    Reset_External_200_V_Amplifier();
    Reset_Field_Board();
    Reset_I2C_Instruments(Current_Source_Identity::Reread);
    Poll_Bootloader();
    Write_Amp_Interface_Control(1);
}

} // namespace

void Hardware_Refresh()
{
    if (!Has_Accessory_Bus()) {
        Use_Tester_I2C_Path = false; // The tester selected before may have had a bus.
        Idle_All_Amplifier_Channels();
    }
    Family_70_Reconfigure_Enabled = true;
    Refresh_I2C_Accessories();
    // Loaded last and for testers without an accessory bus too.
    Load_Internal_Amplifier_Table();
}

void Shut_Down_I2C_Accessories()
{
    if (!Tester_I2C_Bus_Present)
        return;
    Reset_External_200_V_Amplifier();
    // Keeps the current source's identity, where a refresh has it read again.
    Reset_I2C_Instruments(Current_Source_Identity::Keep);
    Switch_Field_Board_Off();
}

} // namespace qmb
