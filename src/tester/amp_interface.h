// The amplifier interface of the families that reach it by vendor requests of their own, or have it built in.
// A register that cannot be read gives 0.
#pragma once

#include <cstdint>

namespace qmb {

/// The route status of an interface that has nothing to report.
inline constexpr uint8_t Default_Amp_Interface_Status = 130;
inline constexpr uint8_t Amp_Interface_Status_Mask = 0x86;
inline constexpr uint8_t Amp_Interface_Flag_Bit = 1;

uint8_t Family_45_Read_Amp_Interface_Register(int32_t channel, uint8_t address, uint8_t index, uint8_t mask);
void Family_45_Write_Amp_Interface_Register(int32_t channel, uint8_t value, uint8_t address, uint8_t index,
                                            uint8_t byte);
uint8_t Family_45_Amp_Interface_Status(int32_t channel);
uint8_t Family_45_Amp_Interface_Flag(int32_t channel);

// Family 70's status is always Default_Amp_Interface_Status, and it has no register that can be written.
uint8_t Family_70_Amp_Interface_Flag();
uint8_t Family_70_Board_ID_Byte(uint32_t offset);
uint8_t Family_70_Read_Amp_Interface_Register(int32_t channel, uint8_t address, uint8_t index, uint8_t mask);
void Family_70_Write_Amp_Interface_Control(uint8_t value);

uint8_t Family_120_Read_Amp_Interface_Byte(int32_t channel, uint32_t offset);

} // namespace qmb
