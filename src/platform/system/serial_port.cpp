/*
 * Empties a serial line's queues in both directions, on Windows also aborting pending transfers
 * and clearing the port's error.
 */
#include "platform/system/serial_port.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#endif

namespace qmb::platform {

void Purge_Serial_Port(Serial_Handle port)
{
#ifdef _WIN32
    PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    ClearCommError(port, nullptr, nullptr);
#else
    tcflush(port, TCIOFLUSH);
#endif
}

} // namespace qmb::platform
