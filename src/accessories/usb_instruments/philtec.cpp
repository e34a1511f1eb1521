/*
 * Asks the sensor for its identity, its reading and its table in lines of text, and sets its
 * voltages. Each question goes through Stage::Ask_Sensor, and the parsers pick the word behind a
 * keyword out of the answer. The next question replaces that answer, so it has to be parsed first.
 */
#include "accessories/usb_instruments/philtec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "accessories/usb_instruments/serial_relay.h"

namespace qmb {
namespace {

/// With its terminator; the record's fields are two bytes longer.
constexpr size_t Text_Field_Size = 14;
constexpr int Volt_Decimals = 3;

/// The word after the one in which the keyword first appears. Empty when there is none.
std::string_view Value_After(std::string_view answer, std::string_view keyword)
{
    constexpr std::string_view Blanks = " \t\v\f";
    // In "out 1.25 og 0.9" the keyword "out" is found at 0, the blank at 3 and the value at 4,
    // which gives "1.25". A missing keyword gives npos, which both outer searches hand on.
    const size_t start = answer.find_first_not_of(Blanks, answer.find_first_of(Blanks, answer.find(keyword)));
    if (start == std::string_view::npos)
        return {};
    answer.remove_prefix(start);
    return answer.substr(0, answer.find_first_of(Blanks));
}

// Without a value the field keeps its text.
void Parse_Text(std::string_view answer, std::string_view keyword, std::span<char> field)
{
    const std::string_view value = Value_After(answer, keyword);
    if (!value.empty())
        Copy_Text(field.first(Text_Field_Size), value);
}

// The sensor reads and writes a decimal point whatever the host's locale is, hence <charconv>.
void Parse_Number(std::string_view answer, std::string_view keyword, double& field)
{
    std::string_view value = Value_After(answer, keyword);
    // std::from_chars takes no leading plus sign.
    if (value.starts_with('+'))
        value.remove_prefix(1);
    // Text that does not start with a number leaves the field as it was.
    if (!value.empty())
        std::from_chars(value.data(), value.data() + value.size(), field);
}

} // namespace

Error::Code Get_Philtec_Config(Stage& stage, Philtec_Sensor_Record& sensor,
                               std::initializer_list<std::string_view> accepted_models)
{
    if (const Error::Code error = stage.Ask_Sensor("/getConfig", Sensor_Work::Query))
        return error;
    const std::string_view answer = stage.Sensor_Answer();
    Parse_Text(answer, "serial", sensor.Serial_Number);
    Parse_Text(answer, "fwVer", sensor.Firmware_Version);
    Parse_Text(answer, "modelCode", sensor.Model);
    // Both keywords fill the same field; when an answer has both, this one wins.
    Parse_Text(answer, "HWcode", sensor.Model);

    if (std::ranges::find(accepted_models, Text_In(sensor.Model)) != accepted_models.end())
        return Error::None;
    stage.Mark_Absent();
    return Error::Philtec_Unknown_Model;
}

Error::Code Get_Philtec_Target(Stage& stage, Philtec_Sensor_Record& sensor, std::string_view gain_keyword)
{
    if (const Error::Code error = stage.Ask_Sensor("/T", Sensor_Work::Query))
        return error;
    Parse_Number(stage.Sensor_Answer(), "out", sensor.Out);
    Parse_Number(stage.Sensor_Answer(), gain_keyword, sensor.OG);
    return Error::None;
}

Error::Code Get_Philtec_Cal_Table(Stage& stage)
{
    return stage.Ask_Sensor("/getCal out", Sensor_Work::Query);
}

Error::Code Set_Philtec_Volts(Stage& stage, std::string_view command, double volts)
{
    std::string text = std::string(command) + " volt ";
    const size_t start = text.size();
    text.resize(Serial_Piece_Length);
    const auto [end, overflow] =
        std::to_chars(&text[start], text.data() + text.size(), volts, std::chars_format::fixed, Volt_Decimals);
    // std::to_chars writes infinities and NaN as words without an error, so they need a test of
    // their own. A number such as 1e60 overflows the 60 characters instead.
    if (!std::isfinite(volts) || overflow != std::errc{})
        return Error::Chamber_Invalid_Command;
    // Leaves out the unused rest of the buffer: "/setVout" with 1.23456 is sent as "/setVout volt
    // 1.235".
    return stage.Ask_Sensor({text.data(), end}, Sensor_Work::Setting);
}

} // namespace qmb
