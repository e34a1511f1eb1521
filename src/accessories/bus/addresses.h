// Where each accessory sits on the tester's I2C bus.
#pragma once

#include "tester/i2c.h"

namespace qmb::Bus_Address {

// The bus itself
inline constexpr I2C_Address Bus_Power_Expander = 0x46;
inline constexpr I2C_Address Multiplexer = 0xE6;
inline constexpr I2C_Address Bootloader = 0xB0;

// The internal amplifier
inline constexpr I2C_Address Internal_Amp_Expander = 0x4C;
inline constexpr I2C_Address Internal_Amp_Controller = 0x4E;
inline constexpr I2C_Address Internal_Amp_Power_Switch = 0x82;
inline constexpr I2C_Address Internal_Amp_Memory = 0xAC;

// External amplifiers
inline constexpr I2C_Address Route_Expander = 0x48;
inline constexpr I2C_Address External_200_V_Expander = 0x4A;
inline constexpr I2C_Address Board_ID_Memory = 0xA4;
inline constexpr I2C_Address Range_Memory = 0xAA; ///< One behind each channel of the multiplexer.
inline constexpr I2C_Address HV_Interface = 0xD4;

// The magnetic-field board; its DACs and relays have an address per channel.
inline constexpr I2C_Address Field_ADC = 0x90;

// Instruments
inline constexpr I2C_Address ME_Fixture_Expander = 0x40;
inline constexpr I2C_Address ME_Fixture_Memory = 0xA6;
inline constexpr I2C_Address KLNS_Connector_Expander = 0x42;
inline constexpr I2C_Address KLNS_Connector_Memory = 0xA8;
inline constexpr I2C_Address KLNS_Selector = 0xD2;
inline constexpr I2C_Address Current_Source = 0xD0;
inline constexpr I2C_Address LCR_Meter = 0xD6;
inline constexpr I2C_Address Matrix_Board = 0xD8;
inline constexpr I2C_Address Signal_Generator = 0xDA;

} // namespace qmb::Bus_Address

/// The registers of the accessories' 8-bit I/O expanders.
namespace qmb::Expander {

inline constexpr uint8_t Input = 0;
inline constexpr uint8_t Output = 1;
inline constexpr uint8_t Configuration = 3; ///< A set bit makes its pin an input.

inline constexpr uint8_t All_Outputs = 0;
inline constexpr uint8_t All_Inputs = 0xFF;

} // namespace qmb::Expander

/// The registers of a route expander, which has two ports: one for the board's status, one for its switches.
namespace qmb::Route_Register {

inline constexpr uint8_t Status = 1;
inline constexpr uint8_t Output = 2;
inline constexpr uint8_t Output_Configuration = 6; ///< Each port is configured as an expander is.
inline constexpr uint8_t Status_Configuration = 7;

} // namespace qmb::Route_Register
