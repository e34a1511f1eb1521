// Sound instruments, and a host that may ask them for anything.
#include "tests/fuzz/targets/lab.h"
#include "tests/fuzz/targets/targets.h"

namespace qmb::fuzz {

void Request_Blocks(Input input)
{
    Lab lab;
    lab.Equip(input);
    lab.Run_Host(input);
    Require(!lab.path->Route_Is_Live(), "unloading leaves no amplifier on the sample");
}

} // namespace qmb::fuzz
