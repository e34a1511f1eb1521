// What a host can ask of the tester side. Every buffer is exactly as large as the public header says.
#pragma once

#include "tests/fuzz/targets/input.h"

namespace qmb::fuzz {

/// A measurement or an output: an ordinary request, but for the fields that the input overwrites.
void Make_Task_Call(Input& input);
/// The other codes, the options, the tester's memory and the amplifiers.
void Make_Tester_Call(Input& input);
/// An instrument's command, perhaps after writing into its record.
void Make_Instrument_Call(Input& input);

inline void Make_Host_Call(Input& input)
{
    constexpr void (*kinds[])(Input&) = {Make_Task_Call, Make_Tester_Call, Make_Instrument_Call};
    input.One_Of(kinds)(input);
}

/// A call's arguments, which each export takes what it needs of.
struct Arguments {
    explicit Arguments(Input& source) : input(source) {}

    Input& input;
    int32_t i = input.Integer();
    int32_t j = input.Integer();
    double x = input.Real();
};

using Call = void (*)(Arguments&);

} // namespace qmb::fuzz
