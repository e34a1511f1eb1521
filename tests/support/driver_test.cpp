/*
 * Gives a test an empty simulated world and keeps loaded_ in step with the library. Load sets the
 * flag, List loads on demand while it is unset, and Unload clears it and then checks that no
 * handle is left open. The world is a shared object held by reference, so it is emptied both when
 * a fixture is built and when it is destroyed.
 */
#include "tests/support/driver_test.h"

#include <array>

#include "driver/lifecycle.h"

namespace qmb::test {

Driver_Test::Driver_Test()
{
    world = {};
}

Driver_Test::~Driver_Test()
{
    Start_Afresh();
}

void Driver_Test::Start_Afresh()
{
    // The hooks may refer to variables of a test body that has ended.
    world.fails = nullptr;
    world.tamper = nullptr;
    for (const auto& device : world.devices)
        device->plugged_in = false;
    // Has to come before the world is replaced, or the check of open_handles would look at a new
    // world.
    Unload();
    world = {};
}

sim::Tester& Driver_Test::Plug_Tester(uint16_t product, uint16_t version)
{
    return world.Plug<sim::Tester>(product, version);
}

void Driver_Test::Load()
{
    loaded_ = Load_Driver();
    ASSERT_TRUE(loaded_);
}

void Driver_Test::Unload()
{
    Unload_Driver();
    loaded_ = false;
    EXPECT_EQ(world.open_handles, 0);
}

std::vector<std::string> Driver_Test::List()
{
    if (!loaded_)
        Load();

    char name[QMB_MAX_TESTERS][QMB_TEXT_SIZE]{};
    Tester_Timing_Record timing{};
    Tester_Capability_Record capabilities{};
    std::array<Tester_List_Entry, QMB_MAX_TESTERS> entries{};
    // The entries share one timing and one capability record, which get overwritten; only the
    // names have a row each.
    for (size_t k = 0; k < entries.size(); ++k)
        entries[k] = {.Name = name[k], .Timing = &timing, .Capabilities = &capabilities};

    Tester_List list{.Entries = entries.data()};
    EXPECT_TRUE(Get_Total_Tester_List(&list));
    return {name, name + list.Count};
}

void Driver_Test::Select(int position, bool measure_ramp_offsets)
{
    List();
    Assign_Tester_Index(position, measure_ramp_offsets);
    world.log.clear();
}

sim::Tester& Driver_Test::Select_Then_Turn_To(uint16_t selected_product, uint16_t selected_version, uint16_t product,
                                              uint16_t version)
{
    Start_Afresh();
    Plug_Tester(selected_product, selected_version);
    sim::Tester& turned_to = Plug_Tester(product, version);
    Select(0);
    EXPECT_TRUE(Initialize_QMB_Gizmot_USB_Interface());
    EXPECT_EQ(What_Is_Tester_ID(), product);
    world.log.clear();
    return turned_to;
}

Trace Driver_Test::Take(unsigned kinds)
{
    Trace trace = world.Trace_Of(kinds);
    world.log.clear();
    return trace;
}

} // namespace qmb::test
