// A firmware file with any content, on its way into a tester. The input's first byte chooses the tester.
#include "tests/fuzz/targets/lab.h"
#include "tests/fuzz/targets/targets.h"

namespace qmb::fuzz {

void Firmware_Files(Input input)
{
    // Both controllers, a model that takes two files, and a controller that has no identity until it is loaded.
    constexpr std::pair<uint16_t, uint16_t> testers[] = {{0xFE6C, 7}, {0xFE6A, 0}, {0xFE6C, 0}, {1001, 0}};

    Lab lab;
    const auto [product, version] = input.One_Of(testers);
    const sim::Tester& tester = lab.world.Plug<sim::Tester>(product, version);
    lab.world.any_other_file = input.Rest();

    const int usable = lab.List_Testers();
    Require(usable == 0 || !tester.cpu_held, "a listed tester runs its firmware");
    Require(lab.world.open_handles == 0, "listing leaves no device open");
}

} // namespace qmb::fuzz
