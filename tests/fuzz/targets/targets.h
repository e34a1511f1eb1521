// One fuzz target for each kind of data that reaches the library from outside.
// The corpus is only as good as the way its bytes are read: append new choices to a table, never insert them.
#pragma once

#include <cstdio>

#include "tests/fuzz/targets/input.h"

namespace qmb::fuzz {

void Firmware_Files(Input input);
void Request_Blocks(Input input);
void Device_Replies(Input input);
void Command_Responses(Input input);
void Acquisition_Packets(Input input);

/// Not a std::exception, so that a target cannot mistake it for one of the library's refusals.
struct Broken_Promise {
    const char* promise;
};

/// For what must hold whatever the input, and no sanitizer sees.
inline void Require(bool holds, const char* promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    throw Broken_Promise{promise};
}

} // namespace qmb::fuzz
