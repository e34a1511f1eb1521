// One visit to the controller: connect, do one thing, close, and tell the user if it failed.
#pragma once

#include <array>
#include <cstdint>

#include "QMB_USB_Driver.h"
#include "platform/host.h"
#include "vibrometer/items.h"
#include "vibrometer_io/command/controller.h"
#include "vibrometer_io/command/item_list.h"

namespace qmb {

using Vibrometer::IO::Controller;
using Vibrometer::IO::ItemList;

inline constexpr float Usual_Timeout_Seconds = 1.0F;

struct Vibrometer_Link {
    bool tcp;
    int32_t com_port;
    int32_t baud_rate;
    std::array<uint8_t, 4> ip_address;
    float timeout_seconds = Usual_Timeout_Seconds;
};

Vibrometer_Link Link_Of(const Vibrometer_Settings_Record& settings);
Controller Open_Vibrometer_Connection(const Vibrometer_Link& link);

/// Reads the list's names.
ItemList Open_List(Controller& controller, const Vibrometer_Item& list);
/// The controller gets the low 16 bits of the index.
void Select_Entry(Controller& controller, const Vibrometer_Item& list, int32_t index);
void Switch_On(Controller& controller, const Vibrometer_Item& item);

/// How a routine makes its failure known. There is always a message box.
struct Failure_Report {
    platform::Icon icon = platform::Icon::Warning;
    Vibrometer_Settings_Record* record = nullptr; ///< Gets the status and the text too.
    const char* tag = "";                         ///< Follows the text.
};

void Store_Status(Vibrometer_Settings_Record& settings, int32_t code, const char* text);
/// Call it from a handler. It needs no memory, which may be what has run out.
void Report_Current_Exception(const Failure_Report& report) noexcept;

/// False after any failure. The connection is closed before the box appears, since that may stand for long.
template <typename Work>
bool With_Controller(const Vibrometer_Link& link, const Failure_Report& report, const Work& work) noexcept
{
    try {
        Controller controller = Open_Vibrometer_Connection(link);
        work(controller);
        return true;
    } catch (...) {
        Report_Current_Exception(report);
        return false;
    }
}

} // namespace qmb
