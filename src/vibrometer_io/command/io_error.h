#pragma once

#include "vibrometer_io/command/text_encoding.h"

#include <boost/system/error_code.hpp>

#include <stdexcept>
#include <string>

namespace Vibrometer::IO {

/// A failed call on a port or a socket: the operation, a colon and the system's message. Asio's own exception would
/// also show the host's users a path and a line of Asio's sources. A localised message comes in the system's code
/// page, not in UTF-8; what is not UTF-8 of it becomes U+FFFD.
class IoError : public std::runtime_error {
public:
    IoError(const char* operation, const boost::system::error_code& error)
        : std::runtime_error(operation + (": " + ToUtf8(FromUtf8Lossy(error.message()))))
    {
    }
};

/// Hands the call an error code to fill, and throws if it does.
template <typename Call>
void CheckedIo(const char* operation, const Call& call)
{
    boost::system::error_code error;
    call(error);
    if (error)
        throw IoError(operation, error);
}

} // namespace Vibrometer::IO
