// The boundary between the host's C and the library's exceptions.
#pragma once

#include "vibrometer_io/command/status_code.h"

#include <cstdint>
#include <string_view>

namespace Vibrometer::IO {

void SetLastStatus(std::string_view text) noexcept;

/// For a catch block: makes the exception's text the last status and returns its status code.
int32_t ReportCurrentException() noexcept;

/// Runs the work of an export and returns its status. The outcome's text is kept for VibLastCommunicationStatus.
template <typename Work>
int32_t RunApiCall(const Work& work) noexcept
{
    try {
        work();
    } catch (...) {
        return ReportCurrentException();
    }
    SetLastStatus("Success");
    return static_cast<int32_t>(StatusCode::Success);
}

/// Throws InvalidArgument for a null pointer.
void CheckNotNull(const void* argument);

/// For an export that delivers one value, which stays as it was after a failure.
template <typename T, typename Query>
int32_t RunQuery(T* result, const Query& query) noexcept
{
    return RunApiCall([&] {
        CheckNotNull(result);
        *result = query();
    });
}

/// Fills the host's buffer with as much of the text as fits before a terminating zero, and zeros after it.
void CopyTruncated(std::string_view text, char* buffer, uint32_t size) noexcept;
/// The same for a text that must not be cut: throws RangeError, and leaves the buffer alone, unless it fits.
void CopyWhole(std::string_view text, char* buffer, uint32_t size);

} // namespace Vibrometer::IO
