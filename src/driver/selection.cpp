// Listing the testers and selecting one.
#include <array>
#include <cstdlib>
#include <string>

#include "QMB_USB_Driver.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "accessories/refresh.h"
#include "accessories/usb_instruments/reset.h"
#include "common/drive_offset.h"
#include "common/export_guard.h"
#include "common/stop_window.h"
#include "driver/index_map.h"
#include "measurement/output.h"
#include "measurement/ramp_offsets.h"
#include "measurement/task_setup.h"
#include "platform/host.h"
#include "tester/commands.h"
#include "tester/eeprom.h"
#include "tester/firmware.h"
#include "tester/models.h"
#include "tester/tester_record.h"

namespace qmb {
namespace {

/// Tells the user and the error record of any tester that has no firmware, and says whether there is one.
bool Report_Unsupported_Tester()
{
    if (Count_Usable_Testers() == Count_Listable_Testers())
        return false;
    Record_Error(Error::Unsupported_Tester);
    platform::Show_Message("Error 48: Unsupported Tester Found.  Please update Orvian software.", nullptr,
                           platform::Icon::Warning);
    return true;
}

// One block, which is the host's to keep: it may outlive the library.
Tester_List_Entry* Allocate_List_Entries()
{
    struct Storage {
        std::array<Tester_List_Entry, QMB_MAX_TESTERS> entries;
        struct {
            char name[QMB_TEXT_SIZE];
            Tester_Timing_Record timing;
            Tester_Capability_Record capabilities;
        } buffers[QMB_MAX_TESTERS];
    };
    auto* const storage = static_cast<Storage*>(std::calloc(1, sizeof(Storage)));
    if (storage == nullptr)
        return nullptr;
    for (size_t k = 0; k < QMB_MAX_TESTERS; ++k) {
        auto& [name, timing, capabilities] = storage->buffers[k];
        storage->entries[k] = {.Name = name, .Timing = &timing, .Capabilities = &capabilities};
    }
    return storage->entries.data();
}

void Describe_Tester(Device_Index device, Tester_List_Entry& entry)
{
    const Tester_Turn turn(device);
    const std::string name = Read_Tester_Name();
    entry.Name_Length = static_cast<int32_t>(name.size());
    Copy_Text({entry.Name, QMB_TEXT_SIZE}, name);
    *entry.Timing = Get_Tester_Timing_Record();
    *entry.Capabilities = Selected_Capabilities();
}

/// A listing may give the selected tester another index: it stays selected wherever it is now. One that has left is
/// selected no longer, so that nothing meant for it reaches the tester that now has its index.
void Follow_Selected_Tester(const std::string& path, Device_Index index)
{
    if (path.empty())
        return; // There was no tester behind the index: it stands as it was.
    Current_Tester_Index = Find_Tester_Device(path).value_or(No_Tester);
    if (Current_Tester_Index != index)
        Select_Tester_Family();
}

bool List_Testers(Tester_List& list)
{
    list.Count = 0;
    const Device_Index selected = Current_Tester_Index;
    const std::string selected_path = Tester_Device_Path(selected);
    Enumerate_And_Flash_Testers(true);
    Follow_Selected_Tester(selected_path, selected);
    Reset_USB_Accessories();
    const bool unsupported = Report_Unsupported_Tester();
    Build_Tester_Index_Map();

    if (list.Entries == nullptr)
        list.Entries = Allocate_List_Entries();
    if (list.Entries == nullptr)
        return false;
    const auto count = static_cast<int32_t>(Count_Usable_Testers());
    for (int32_t position = 0; position < count; ++position)
        Describe_Tester(Device_At_Position(position).value_or(0), list.Entries[position]);
    list.Count = count;
    if (unsupported)
        Record_Error(Error::Unsupported_Tester); // Reading a name over the I2C bus has overwritten it.
    return true;
}

void Select_Tester(Device_Index device, bool measure_ramp_offsets)
{
    // No tester that the host has turned away from is left playing: its output ends before the turn, and its internal
    // amplifier is disengaged. What else is on its bus stays on the record, for the unload.
    if (device != Current_Tester_Index && Output_May_Be_Running_Anywhere()) {
        Cancel_Measurement();
        Enable_Internal_Amplifier();
        Idle_Internal_PIC_Amplifier();
    }
    Remember_Selected_Tester();
    Build_Capability_Records();
    Current_Tester_Index = device;
    Select_Tester_Family();
    Switched_On_At().accessories = true;
    Allocate_Task_Buffers();
    Hardware_Refresh();
    Send_Tester_Reset(device);
    Query_Bulk_Packet_Size();
    Stop_Window::Close();

    Ramp_Offset_Table = {};
    Drive_Offset = 0;
    Ramp_Offset_Excessive = false;
    Report_Unsupported_Tester();
    if (Count_Usable_Testers() == 0 || !measure_ramp_offsets)
        return;
    Stop_Window::Set_Label("Stop Measure Ramp Offsets?");
    Measure_Ramp_Offsets();
    Send_Tester_Reset(device);
    Stop_Window::Close();
}

bool Current_Family_Is(Family_Code one, Family_Code other)
{
    const int32_t family = Selected_Capabilities().Family;
    return family == one || family == other;
}

bool Start_Up_LRN()
{
    if (Enumerate_And_Flash_Testers(true) != 1)
        return false;
    Current_Tester_Index = 0;
    return Current_Family_Is(Family_120, Family_110);
}

void Start_Up_Gizmot()
{
    const size_t count = Enumerate_And_Flash_Testers(true);
    for (Device_Index device = 0; device < count; ++device) {
        Current_Tester_Index = device;
        if (Current_Family_Is(Family_133, Family_120))
            break;
    }
}

Error::Code Name_Tester(int32_t position, int32_t length, const char* name)
{
    const auto device = Device_At_Position(position);
    if (!device || length < 0 || name == nullptr)
        return Error::I2C_Write;
    const Tester_Turn turn(*device);
    return Write_Tester_Name({name, static_cast<size_t>(length)});
}

} // namespace
} // namespace qmb

using namespace qmb;

int32_t QMB_CALL How_Many_Testers_Are_There()
{
    return Guarded(0, [] { return static_cast<int32_t>(Count_Tester_Devices()); });
}

bool QMB_CALL Get_Total_Tester_List(Tester_List* list)
{
    return list != nullptr && Guarded(false, [list] { return List_Testers(*list); });
}

void QMB_CALL Assign_Tester_Index(int32_t position, uint8_t measure_ramp_offsets)
{
    if (const auto device = Device_At_Position(position))
        Guarded([&] { Select_Tester(*device, measure_ramp_offsets != 0); });
}

int32_t QMB_CALL Get_Tester_Index()
{
    return Position_Of_Device(Current_Tester_Index);
}

bool QMB_CALL Initialize_LRN_USB_Interface()
{
    return Guarded(false, Start_Up_LRN);
}

bool QMB_CALL Initialize_QMB_Gizmot_USB_Interface()
{
    Guarded(Start_Up_Gizmot);
    return true;
}

void QMB_CALL Flash_Tester_By_Index(int32_t position)
{
    if (const auto device = Device_At_Position(position))
        Guarded([&] { Reflash_Tester(*device); });
}

int32_t QMB_CALL Set_Tester_Name(int32_t position, int32_t length, const char* name)
{
    return Guarded(Error::I2C_Write, [&] { return Name_Tester(position, length, name); });
}
