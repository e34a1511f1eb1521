// Two ways to chain steps that can fail.
#pragma once

#include <initializer_list>

#include "common/error.h"

namespace qmb {

/// Runs the steps in turn, and gives up at the first that fails.
template <typename... Step>
Error::Code Run_Until_Failure(Step... steps)
{
    Error::Code error = Error::None;
    static_cast<void>((((error = steps()) == Error::None) && ...));
    return error;
}

/// For steps that are all run whatever happens. The elements of a braced list are evaluated from left to right.
inline Error::Code First_Failure(std::initializer_list<Error::Code> outcomes)
{
    for (const Error::Code outcome : outcomes)
        if (outcome != Error::None)
            return outcome;
    return Error::None;
}

} // namespace qmb
