// The settings of the controller that the library touches.
#pragma once

#include "vibrometer_io/command/device_command.h"

namespace qmb {

struct Vibrometer_Item {
    Vibrometer::IO::DeviceAddress device;
    Vibrometer::IO::DeviceCommand command;
};

namespace Item {

using Vibrometer::IO::DeviceAddress;
using Vibrometer::IO::DeviceCommand;
using Vibrometer::IO::DeviceType;

inline constexpr DeviceAddress Sensor_Head{DeviceType::SensorHead};
inline constexpr DeviceAddress Velocity_Decoder{DeviceType::VelocityDecoder};
inline constexpr DeviceAddress Displacement_Decoder{DeviceType::DisplacementDecoder};

// Item lists. In a list of ranges, a lower index is a larger range.
inline constexpr Vibrometer_Item Velocity_Range{Velocity_Decoder, DeviceCommand{10}};
inline constexpr Vibrometer_Item Velocity_Bandwidth{Velocity_Decoder, DeviceCommand{18}};
inline constexpr Vibrometer_Item Displacement_Range{Displacement_Decoder, DeviceCommand{10}};

// Item lists that the host has no say in: a measurement puts them on a fixed entry.
inline constexpr Vibrometer_Item Velocity_Preset_A{Velocity_Decoder, DeviceCommand{558}};
inline constexpr Vibrometer_Item Velocity_Preset_B{Velocity_Decoder, DeviceCommand{20}};
inline constexpr Vibrometer_Item Displacement_Preset_A{Displacement_Decoder, DeviceCommand{558}};
inline constexpr Vibrometer_Item Displacement_Preset_B{Displacement_Decoder, DeviceCommand{700}};

// Switches.
inline constexpr Vibrometer_Item Autofocus{Sensor_Head, DeviceCommand{64}};
inline constexpr Vibrometer_Item Velocity_Output{Velocity_Decoder, DeviceCommand::OutputActive};
inline constexpr Vibrometer_Item Displacement_Output{Displacement_Decoder, DeviceCommand::OutputActive};

} // namespace Item
} // namespace qmb
