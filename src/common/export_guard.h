// The C boundary: no exception may reach the host.
#pragma once

#include <type_traits>

namespace qmb {

/// Runs the body of an export. The tester side throws only when memory runs out; the export then gives `failure`.
template <typename Body>
std::invoke_result_t<Body> Guarded(std::invoke_result_t<Body> failure, Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

/// The same for an export without a result.
template <typename Body>
void Guarded(Body body) noexcept
{
    Guarded(false, [&] {
        body();
        return true;
    });
}

} // namespace qmb
