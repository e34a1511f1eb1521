// The amplifier interfaces built into a tester: family 70's, which is its test head, and family 120's.
#pragma once

#include <cstdint>
#include <optional>

namespace qmb {

/// The route status of an interface that has nothing to report.
inline constexpr uint8_t Default_Amp_Interface_Status = 130;
/// What an address reads at which nothing drives the bus.
inline constexpr uint8_t Floating_Bus = 0xFF;

// Family 70 has one channel with one route, and no register that can be written. A failed read gives nothing.
std::optional<uint8_t> Family_70_Amp_Interface_Flag();
std::optional<uint8_t> Family_70_Board_ID_Byte(uint32_t offset);
std::optional<uint8_t> Family_70_Read_Amp_Interface_Register(uint8_t index);
void Family_70_Write_Amp_Interface_Control(uint8_t value);

uint8_t Family_120_Read_Amp_Interface_Byte(int32_t channel, uint32_t offset);

} // namespace qmb
