// The host's own control of the vibrometer: its settings record, the controller's lists, and autofocus.
#include <algorithm>
#include <string>
#include <vector>

#include "QMB_USB_Driver.h"
#include "vibrometer/connection.h"
#include "vibrometer/range_names.h"
#include "vibrometer/settings.h"

namespace qmb {
namespace {

using Names = std::vector<std::wstring>;

// Tells a count that could not be read from an empty list, which gives 0.
constexpr int32_t Count_Unknown = -1;
constexpr float Displacement_List_Timeout_Seconds = 10.0F;

// The array sizes are not passed in, so each array must have room for one value per name in its
// list. Value i belongs to entry i, which lets the host look up a scale by the list's current
// index.
void Read_Lists(Controller& controller, Vibrometer_Settings_Record& settings, double* displacement_values,
                double* velocity_values, double* bandwidth_values)
{
    const ItemList velocity = Open_List(controller, Item::Velocity_Range);
    const ItemList bandwidth = Open_List(controller, Item::Velocity_Bandwidth);
    const ItemList displacement = Open_List(controller, Item::Displacement_Range);
    // All names are fetched before the first write, so a failure up to here leaves the indexes,
    // counts and arrays as they were.
    const Names velocities = velocity.GetAvailableItems();
    const Names bandwidths = bandwidth.GetAvailableItems();
    const Names displacements = displacement.GetAvailableItems();

    settings.Displacement_Index = displacement.GetCurrentIndex();
    settings.Velocity_Index = velocity.GetCurrentIndex();
    settings.Bandwidth_Index = bandwidth.GetCurrentIndex();
    settings.Displacement_Count = static_cast<int32_t>(displacements.size());
    settings.Velocity_Count = static_cast<int32_t>(velocities.size());
    settings.Bandwidth_Count = static_cast<int32_t>(bandwidths.size());

    // The scale depends on the link as well as the name: "100 mm/s" gives 100 / 2 = 50 over TCP,
    // but 100 / 4 = 25 on a serial port.
    const auto convert = [tcp = settings.Use_Ethernet != 0](const Names& names, auto value_of, double* values) {
        std::ranges::transform(names, values, [&](const std::wstring& name) { return value_of(name, tcp); });
    };
    convert(displacements, Displacement_Per_Volt, displacement_values);
    convert(velocities, Velocity_Per_Volt, velocity_values);
    // Here the link changes the reading of the number itself: "1.5 MHz" gives 1500 over TCP and 1
    // on a serial port.
    convert(bandwidths, Bandwidth_Value, bandwidth_values);
}

int32_t Count_Available(Vibrometer_Settings_Record* settings, const Vibrometer_Item& list,
                        float tcp_timeout_seconds = Usual_Timeout_Seconds)
{
    if (settings == nullptr)
        return Count_Unknown;
    Vibrometer_Link link = Link_Of(*settings);
    // A serial link keeps the usual timeout, whatever the caller asks for.
    if (link.tcp)
        link.timeout_seconds = tcp_timeout_seconds;

    int32_t count = Count_Unknown;
    // The result can be ignored: count is assigned only after the whole list has been read, so any
    // failure leaves it at Count_Unknown. The reason goes into the record's status.
    With_Controller(link, {.icon = platform::Icon::None, .record = settings}, [&](Controller& controller) {
        count = static_cast<int32_t>(Open_List(controller, list).GetAvailableItems().size());
    });
    return count;
}

// There is no settings record here, so a failure shows only in the message box and the returned
// false. The index is not checked against the list's length.
bool Set_Index(const Vibrometer_Item& list, int32_t index, const Vibrometer_Link& link)
{
    return With_Controller(link, {}, [&](Controller& controller) { Select_Entry(controller, list, index); });
}

} // namespace
} // namespace qmb

using namespace qmb;

// Keeps the address, not a copy, so the record must outlive every use of Vibrometer_Pointer. Null
// is accepted.
Vibrometer_Settings_Record* QMB_CALL Set_Vibrometer_Pointer(Vibrometer_Settings_Record* settings)
{
    return Vibrometer_Pointer = settings;
}

Vibrometer_Settings_Record* QMB_CALL Get_Vibrometer_Pointer()
{
    return Vibrometer_Pointer;
}

uint8_t QMB_CALL Set_Use_Vibrometer(uint8_t use)
{
    return Use_Vibrometer = use;
}

bool QMB_CALL Initialize_Vibrometer_Pointer(Vibrometer_Settings_Record* settings, double* displacement_values,
                                            double* velocity_values, double* bandwidth_values)
{
    // A null argument returns false before any connection is made, with no message box and no
    // status.
    if (settings == nullptr || displacement_values == nullptr || velocity_values == nullptr ||
        bandwidth_values == nullptr)
        return false;

    const Vibrometer_Link link = Link_Of(*settings);
    const Failure_Report serial_report{platform::Icon::None, settings, " [Initialize_Vibrometer_Pointer: 5REV]"};
    // Only a serial failure writes its status and tag into the record. Over TCP the default report
    // leaves the record alone and shows the warning icon.
    return With_Controller(link, link.tcp ? Failure_Report{} : serial_report, [&](Controller& controller) {
        Read_Lists(controller, *settings, displacement_values, velocity_values, bandwidth_values);
    });
}

int32_t QMB_CALL Get_Vibrometer_Velocity_List_Count(Vibrometer_Settings_Record* settings)
{
    return Count_Available(settings, Item::Velocity_Range);
}

int32_t QMB_CALL Get_Vibrometer_Velocity_Bandwidth_List_Count(Vibrometer_Settings_Record* settings)
{
    return Count_Available(settings, Item::Velocity_Bandwidth);
}

int32_t QMB_CALL Get_Vibrometer_Displacement_List_Count(Vibrometer_Settings_Record* settings)
{
    return Count_Available(settings, Item::Displacement_Range, Displacement_List_Timeout_Seconds);
}

// The record's Velocity_Index is not updated, and Prepare_Vibrometer_For_Hysteresis selects the
// range from the record, so a differing index there replaces this choice at the next preparation.
bool QMB_CALL Set_Vibrometer_Velocity_Index(int32_t index, int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0,
                                            uint8_t ip1, uint8_t ip2, uint8_t ip3)
{
    // The values fill Vibrometer_Link in the order of its fields and leave the timeout at its
    // default. Port and baud matter only on a serial link, the four address parts only over TCP.
    return Set_Index(Item::Velocity_Range, index, {use_tcp != 0, port, baud, {ip0, ip1, ip2, ip3}});
}

bool QMB_CALL Set_Vibrometer_Bandwidth_Index(int32_t index, int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0,
                                             uint8_t ip1, uint8_t ip2, uint8_t ip3)
{
    return Set_Index(Item::Velocity_Bandwidth, index, {use_tcp != 0, port, baud, {ip0, ip1, ip2, ip3}});
}

bool QMB_CALL Set_Vibrometer_Displacement_Index(int32_t index, int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0,
                                                uint8_t ip1, uint8_t ip2, uint8_t ip3)
{
    return Set_Index(Item::Displacement_Range, index, {use_tcp != 0, port, baud, {ip0, ip1, ip2, ip3}});
}

// True means that the switch command went through without an exception; nothing here waits for or
// reads back the focus.
bool QMB_CALL Autofocus_Vibrometer(int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0, uint8_t ip1, uint8_t ip2,
                                   uint8_t ip3)
{
    return With_Controller({use_tcp != 0, port, baud, {ip0, ip1, ip2, ip3}}, {},
                           [](Controller& controller) { Switch_On(controller, Item::Autofocus); });
}
