#include "driver/lifecycle.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "accessories/amplifiers/internal_amplifier.h"
#include "accessories/amplifiers/range_table.h"
#include "accessories/amplifiers/routes.h"
#include "accessories/refresh.h"
#include "accessories/usb_instruments/reset.h"
#include "common/buffers.h"
#include "common/export_guard.h"
#include "common/load_state.h"
#include "driver/index_map.h"
#include "measurement/output.h"
#include "tester/firmware.h"
#include "tester/models.h"
#include "tester/tester_record.h"

namespace qmb {
namespace {

// calloc leaves the zeroing to the system, so the pages that a host never uses cost it nothing.
template <typename Element>
bool Allocate(std::span<Element>& buffer, size_t bytes)
{
    const size_t count = bytes / sizeof(Element);
    auto* const block = static_cast<Element*>(std::calloc(count, sizeof(Element)));
    buffer = {block, block != nullptr ? count : 0};
    return block != nullptr;
}

template <typename Element>
void Release(std::span<Element>& buffer)
{
    std::free(buffer.data());
    buffer = {};
}

void Release_Everything()
{
    Release(Work_Buffer);
    Release(Data_Buffer);
    Guarded(Load_State::Restore_All);
}

bool Attach()
{
    Load_State::Restore_All();
    if (!Allocate(Work_Buffer, Work_Buffer_Bytes) || !Allocate(Data_Buffer, Data_Buffer_Bytes))
        return false;

    Enumerate_And_Flash_Testers(false);
    Build_Tester_Index_Map();
    Build_Capability_Records();
    Select_Tester_Family();
    Load_Placeholder_Amplifier_Table();
    return true;
}

/// The selected tester, and every other that the library may have left something on.
std::vector<Device_Index> Testers_To_Make_Safe()
{
    std::vector<Device_Index> testers = Testers_On_Record();
    if (std::ranges::find(testers, Current_Tester_Index) == testers.end())
        testers.insert(testers.begin(), Current_Tester_Index);
    return testers;
}

/// Runs `step` on each tester in turn.
template <typename Step>
void On_Each(const std::vector<Device_Index>& testers, Step step)
{
    for (const Device_Index device : testers) {
        Guarded([&] {
            const Tester_Turn turn(device);
            step();
        });
    }
}

// Each step is guarded by itself, so that one that fails cannot keep a later one from switching something off.
void Make_Everything_Safe()
{
    if (Output_May_Be_Running_Anywhere())
        Guarded(Cancel_Measurement);
    Guarded(Idle_Selected_Routes);
    const std::vector<Device_Index> testers = Guarded(std::vector<Device_Index>{}, Testers_To_Make_Safe);
    On_Each(testers, [] {
        Guarded(Enable_Internal_Amplifier);
        Guarded(Idle_Internal_PIC_Amplifier);
    });
    Reset_USB_Accessories_For_Unload();
    On_Each(testers, [] { Guarded(Shut_Down_I2C_Accessories); });
}

} // namespace

bool Load_Driver() noexcept
{
    const bool loaded = Guarded(false, Attach);
    if (!loaded)
        Release_Everything();
    return loaded;
}

void Unload_Driver() noexcept
{
    if (Work_Buffer.empty())
        return;
    Make_Everything_Safe();
    Release_Everything();
}

} // namespace qmb
