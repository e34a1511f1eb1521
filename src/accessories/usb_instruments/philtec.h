// The text commands of the Philtec displacement sensor behind a stage.
#pragma once

#include <initializer_list>
#include <string_view>

#include "accessories/usb_instruments/stage.h"

namespace qmb {

inline constexpr std::string_view Philtec_D_Series = "D-Dx";

// The D-series renamed the gain of the older sensors, and the command that sets its offset.
inline constexpr std::string_view Philtec_Gain_Keyword = "og";
inline constexpr std::string_view Philtec_D_Series_Gain_Keyword = "OG";
inline constexpr std::string_view Philtec_Set_Offset = "/setOffset";
inline constexpr std::string_view Philtec_D_Series_Set_Offset = "/setOGoffset";
inline constexpr std::string_view Philtec_Set_Vout = "/setVout";

/// A sensor that answers with none of the accepted models marks its stage absent.
Error::Code Get_Philtec_Config(Stage& stage, Philtec_Sensor_Record& sensor,
                               std::initializer_list<std::string_view> accepted_models);
Error::Code Get_Philtec_Target(Stage& stage, Philtec_Sensor_Record& sensor, std::string_view gain_keyword);
/// The table stays in the record's text.
Error::Code Get_Philtec_Cal_Table(Stage& stage);
Error::Code Set_Philtec_Volts(Stage& stage, std::string_view command, double volts);

/// Runs the body of a sensor export, which needs the stage initialised.
template <typename Body>
int32_t Philtec_Export(Stage stage, Body body) noexcept
{
    return Accessory_Export([&] { return stage.Run(Stage_Commands::Sensor_Command, body); });
}

} // namespace qmb
