#pragma once

#include "vibrometer_io/command/communication.h"
#include "vibrometer_io/command/network_packet_format.h"

#include <memory>

namespace Vibrometer::IO {

/// Opens the port with 8 data bits, no parity and one stop bit. Each packet travels as one line of base64.
std::unique_ptr<ICommunication> OpenSerialCommunication(const std::wstring& port, uint32_t baudRate,
                                                        uint32_t maxPacketSize = MaxPacketSize);

} // namespace Vibrometer::IO
