/*
 * Turns settings into a link, opens a serial or TCP controller from it, and sends single list or
 * switch commands. With_Controller opens the connection here and, when a step throws, has
 * Report_Current_Exception build one text for both the settings record and the message box.
 */
#include "vibrometer/connection.h"

#include <cstdio>
#include <string>

#include "common/export_guard.h"
#include "vibrometer_io/command/communication_exception.h"

namespace qmb {

Vibrometer_Link Link_Of(const Vibrometer_Settings_Record& settings)
{
    return {.tcp = settings.Use_Ethernet != 0,
            .com_port = settings.COM_Port,
            .baud_rate = settings.Baud_Rate,
            .ip_address = std::to_array(settings.IP_Address)};
}

Controller Open_Vibrometer_Connection(const Vibrometer_Link& link)
{
    if (!link.tcp)
        return Controller::OpenSerial(L"COM" + std::to_wstring(link.com_port), static_cast<uint32_t>(link.baud_rate),
                                      link.timeout_seconds);
    std::wstring address;
    // No part converts to an empty string, so an empty address marks the first part, the only one
    // without a dot before it.
    for (const uint8_t part : link.ip_address)
        address += (address.empty() ? L"" : L".") + std::to_wstring(part);
    return Controller::OpenTcp(address, link.timeout_seconds);
}

ItemList Open_List(Controller& controller, const Vibrometer_Item& list)
{
    return {controller, list.device, list.command};
}

void Select_Entry(Controller& controller, const Vibrometer_Item& list, int32_t index)
{
    // An index of 65537 would select entry 1.
    Open_List(controller, list).SetCurrentIndex(static_cast<int16_t>(index));
}

void Switch_On(Controller& controller, const Vibrometer_Item& item)
{
    controller.Set<int16_t>(item.device, item.command, 1);
}

void Store_Status(Vibrometer_Settings_Record& settings, int32_t code, const char* text)
{
    settings.Status_Code = code;
    std::snprintf(settings.Status_Text, sizeof settings.Status_Text, "%s", text);
}

void Report_Current_Exception(const Failure_Report& report) noexcept
{
    const Vibrometer::IO::Failure failure = Vibrometer::IO::CurrentFailure();
    const auto code = static_cast<int32_t>(failure.code);
    // As large as the record's field, so record and box show the same text. An overlong failure
    // text is cut, and the tag goes first.
    char text[sizeof Vibrometer_Settings_Record::Status_Text];
    std::snprintf(text, sizeof text, "%s - Status Code: %d%s", failure.text, code, report.tag);

    if (report.record != nullptr)
        Store_Status(*report.record, code, text);
    Guarded([&] { platform::Show_Message(text, nullptr, report.icon); });
}

} // namespace qmb
