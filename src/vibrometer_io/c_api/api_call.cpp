/*
 * Turns exceptions into status codes for the C exports and keeps the text of the last outcome for
 * the host to fetch. That text is one string for the whole library, not one per communication, so
 * a later call replaces it.
 */
#include "vibrometer_io/c_api/api_call.h"

#include "Vib.h"
#include "vibrometer_io/command/communication_exception.h"

#include <algorithm>
#include <new>
#include <string>

namespace Vibrometer::IO {
namespace {

std::string LastStatusText;

} // namespace

void SetLastStatus(std::string_view text) noexcept
{
    try {
        LastStatusText = text;
    } catch (const std::bad_alloc&) {
        // Clearing needs no memory, and it keeps an older outcome's text from passing for this
        // one's.
        LastStatusText.clear();
    }
}

int32_t ReportCurrentException() noexcept
{
    const Failure failure = CurrentFailure();
    SetLastStatus(failure.text);
    return static_cast<int32_t>(failure.code);
}

void CheckNotNull(const void* argument)
{
    if (argument == nullptr)
        throw CommunicationException(StatusCode::InvalidArgument, "Argument may not be null.");
}

void CopyTruncated(std::string_view text, char* buffer, uint32_t size) noexcept
{
    // One byte is reserved for the zero: "Hello" in a buffer of 4 becomes "Hel" and a zero.
    if (buffer != nullptr && size > 0)
        std::fill(buffer + text.copy(buffer, size - 1), buffer + size, '\0');
}

void CopyWhole(std::string_view text, char* buffer, uint32_t size)
{
    // Equal sizes fail too, as the terminating zero needs a byte: 4 characters take a buffer of 5.
    if (text.size() >= size)
        throw CommunicationException(StatusCode::RangeError, "The buffer is too small.");
    CopyTruncated(text, buffer, size);
}

} // namespace Vibrometer::IO

void VIB_CALL VibLastCommunicationStatus(char* text, uint32_t size)
{
    Vibrometer::IO::CopyTruncated(Vibrometer::IO::LastStatusText, text, size);
}
