#pragma once

#include "vibrometer_io/acquisition/data_acquisition_client.h"
#include "vibrometer_io/command/network_packet_format.h"

#include <chrono>
#include <memory>
#include <string>

namespace Vibrometer::IO {

/// A client that connects to one controller, again and again if need be, and cuts its stream into packets.
/// The host is a dotted address, as the command connection has resolved it. Stop ends the delay before a new attempt.
std::unique_ptr<IDataAcquisitionClient> CreateTcpDataAcquisition(const std::wstring& host,
                                                                 std::unique_ptr<INetworkPacketFormat> format,
                                                                 std::chrono::milliseconds reconnectDelay);

} // namespace Vibrometer::IO
