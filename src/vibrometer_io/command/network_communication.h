// The transports to a controller's command port. A host is a name or an IPv4 address.
#pragma once

#include "vibrometer_io/command/communication.h"
#include "vibrometer_io/command/network_packet_format.h"

#include <memory>

namespace Vibrometer::IO {

/// Connecting takes as long as the system allows, whatever the timeout.
std::unique_ptr<ICommunication> OpenTcpCommunication(const std::wstring& host,
                                                     std::unique_ptr<INetworkPacketFormat> format);

/// Each packet is one datagram.
std::unique_ptr<ICommunication> OpenUdpCommunication(const std::wstring& host);

} // namespace Vibrometer::IO
