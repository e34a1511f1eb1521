// The outcomes of vibrometer calls. The numbers travel in error replies and reach the host, so they never change.
#pragma once

#include <cstdint>
#include <string>

namespace Vibrometer::IO {

/// The library's own codes. A controller's error reply may carry any other number; it documents 1 to 27.
enum class StatusCode : int32_t {
    Success = 0,
    UnknownSoftwareError = 2000,
    LogicError = 2001,
    InvalidArgument = 2002,
    RangeError = 2003,
    SystemError = 2004,
    BadCast = 2005,
    BadAlloc = 2006,
    BufferOverflow = 2007,
    Timeout = 2008,
    InvalidResponseFormat = 2009,
    WrongPayloadType = 2010,
    RuntimeError = 2011,
};

std::string StatusMessage(StatusCode code);

} // namespace Vibrometer::IO
