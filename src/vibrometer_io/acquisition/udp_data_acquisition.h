#pragma once

#include "vibrometer_io/acquisition/data_acquisition_client.h"

#include <memory>

namespace Vibrometer::IO {

/// A client that takes each datagram on the acquisition port as one packet, whoever sent it.
std::unique_ptr<IDataAcquisitionClient> CreateUdpDataAcquisition();

} // namespace Vibrometer::IO
