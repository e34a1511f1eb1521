/*
 * Passes libFuzzer's bytes to the one target that FUZZ_TARGET names.
 */
#include "tests/fuzz/targets/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qmb::fuzz::FUZZ_TARGET(qmb::fuzz::Input({data, size}));
    return 0;
}
