#pragma once

#include "vibrometer_io/command/status_code.h"

#include <exception>
#include <string>
#include <string_view>

namespace Vibrometer::IO {

/// A failure with a status code. what() is the code's text and then the detail, if any, in parentheses, as UTF-8.
class CommunicationException : public std::exception {
public:
    /// Bytes of the detail that are not UTF-8, as in a localised system message, become U+FFFD.
    explicit CommunicationException(StatusCode code, std::string_view detail = {});
    CommunicationException(StatusCode code, std::wstring detail);

    StatusCode GetCode() const noexcept { return code_; }
    const std::wstring& GetDetail() const noexcept { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    StatusCode code_;
    std::wstring detail_;
    std::string message_;
};

struct Failure {
    StatusCode code;
    const char* text; ///< Lives as long as the exception.
};

/// The status and text of the exception that is being handled, whatever its type.
Failure CurrentFailure() noexcept;

} // namespace Vibrometer::IO
