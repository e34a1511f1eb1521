// The LCR meter's record, in which the host gives commands and finds results, and the memory behind it.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/bytes.h"
#include "common/error.h"

namespace qmb::lcr {

inline constexpr uint16_t Model = 0x5521;
inline constexpr int32_t Fastest_Clock = 16'000'000;
inline constexpr uint8_t All_Relays_Released = 0xFF;

extern KVT_5521_LCR_Record Meter;

/// Whether the last reset has found the meter.
bool Is_Identified();
/// Whether it has also read the meter's calibration, without which no reading stands for what it measured.
bool Is_Calibrated();

/// Forgets the meter and its calibration. The host's sweep and pulse settings stay.
void Set_Defaults();
/// Of the four buffers of readings; the phases stay.
void Clear_Readings();

/// The record's count, kept within the array that it counts.
int Range_Count();

void Load_Calibration(Const_Bytes memory);
Error::Code Write_Calibration();

} // namespace qmb::lcr
