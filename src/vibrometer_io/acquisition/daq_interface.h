// The device inside a controller that streams its measurements.
#pragma once

#include "vibrometer_io/acquisition/data_acquisition_header.h"
#include "vibrometer_io/command/controller.h"

namespace Vibrometer::IO {

constexpr DeviceAddress DaqInterface{DeviceType::DataAcquisition};

inline DataAcquisitionProtocolType ReadDataFormat(Controller& controller)
{
    return static_cast<DataAcquisitionProtocolType>(
        controller.Get<int16_t>(DaqInterface, DeviceCommand::DaqDataFormat));
}

constexpr bool IsRev500Format(DataAcquisitionProtocolType format)
{
    using enum DataAcquisitionProtocolType;
    return format == Rev500 || format == Rev500Alias || format == Rev500Fast;
}

/// The setting as the controller gave it.
inline std::string DataFormatText(DataAcquisitionProtocolType format)
{
    return std::to_string(static_cast<int16_t>(format));
}

} // namespace Vibrometer::IO
