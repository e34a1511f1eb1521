// What the vibrometer's serial transport needs beyond Asio.
#pragma once

namespace qmb::platform {

#ifdef _WIN32
using Serial_Handle = void*;
#else
using Serial_Handle = int;
#endif

/// Drops whatever is queued in either direction and clears the line's error state. Failures are ignored.
void Purge_Serial_Port(Serial_Handle port);

} // namespace qmb::platform
