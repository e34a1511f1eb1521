#include "vibrometer_io/command/communication_exception.h"

#include "vibrometer_io/command/text_encoding.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace Vibrometer::IO {
namespace {

std::string Printable(const std::wstring& detail)
{
    try {
        return ToUtf8(detail);
    } catch (const std::exception& failure) {
        return std::string("Communication exception conversion failed: ") + failure.what();
    }
}

} // namespace

CommunicationException::CommunicationException(StatusCode code, std::string_view detail)
    : CommunicationException(code, FromUtf8Lossy(detail))
{
}

CommunicationException::CommunicationException(StatusCode code, std::wstring detail)
    : code_(code), detail_(std::move(detail)), message_(StatusMessage(code))
{
    if (!detail_.empty())
        message_ += " (" + Printable(detail_) + ")";
}

Failure CurrentFailure() noexcept
{
    try {
        throw;
    } catch (const CommunicationException& failure) {
        return {failure.GetCode(), failure.what()};
    } catch (const std::bad_alloc& failure) {
        return {StatusCode::BadAlloc, failure.what()};
    } catch (const std::exception& failure) {
        return {StatusCode::UnknownSoftwareError, failure.what()};
    } catch (...) {
        return {StatusCode::UnknownSoftwareError, "Unknown exception."};
    }
}

} // namespace Vibrometer::IO
