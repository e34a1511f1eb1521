// The 7786 dual e31 test fixture. Nothing detects it: the host marks its record present and initialised.
#include "accessories/usb_instruments/philtec.h"
#include "accessories/usb_instruments/stage.h"
#include "common/load_state.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

KVT_7786_TF_Record Fixture{.Calibration_Word = 5200};
const Load_State Fixture_State{Fixture};

constexpr Stage_Error_Bit Error_Bits[] = {
    {0x01, Error::Chamber_Thermocouple_Open},   {0x02, Error::Chamber_Thermocouple_At_Ground},
    {0x04, Error::Chamber_Thermocouple_At_Vcc}, {0x08, Error::Chamber_Set_Point_Too_Low},
    {0x10, Error::Chamber_Set_Point_Too_High},  {0x20, Error::Chamber_Over_Temperature},
};

constexpr Stage_Model Model{.interface_guid = KVT_7786_TF_Interface_Guid,
                            .not_initialised_message = "The KVT 7786 Dual E31 Test Fixture is not initialized.",
                            .not_initialised_to_move = "The KV 7786 Dual E31 is not initialized.",
                            .error_message = "The KVT 7786 Dual E31 Test Fixture has an error.",
                            .error_bits = Error_Bits};

constexpr int32_t Most_Steps = 40000;

Stage The_Fixture()
{
    return {Model, Fixture};
}

template <typename Body>
int32_t Fixture_Export(Body body) noexcept
{
    return Accessory_Export([&] { return The_Fixture().Run(body); });
}

template <typename Body>
int32_t Fixture_Export(Stage_Command command, Body body) noexcept
{
    return Accessory_Export([&] { return The_Fixture().Run(command, body); });
}

Error::Code Move_Motor(Stage& stage, int32_t steps, int32_t direction, int32_t mode)
{
    if (steps < 1 || steps > Most_Steps)
        return Error::Chamber_Step_Count;
    return stage.Move_Motor(direction, mode != 0 ? Motor_Mode_1_Flags : 0, static_cast<uint16_t>(steps));
}

} // namespace
} // namespace qmb

using namespace qmb;

KVT_7786_TF_Record* QMB_CALL Get_KVT_7786_TF()
{
    return &Fixture;
}

int32_t QMB_CALL KVT_7786_Read_Status(KVT_7786_TF_Record* copy)
{
    return Accessory_Export([&] { return Copy_Stage_Status(The_Fixture(), Fixture, copy); });
}

int32_t QMB_CALL KVT_7786_Motor_Move(int32_t steps, int32_t direction, int32_t mode)
{
    return Fixture_Export(Stage_Commands::Move,
                          [&](Stage& stage) { return Move_Motor(stage, steps, direction, mode); });
}

int32_t QMB_CALL KVT_7786_Motor_Stop()
{
    return Fixture_Export([](Stage& stage) { return stage.Stop_Motor(); });
}

int32_t QMB_CALL KVT_7786_Write_To_LCD(int32_t line, const char* text)
{
    return Fixture_Export([&](Stage& stage) { return stage.Write_To_LCD(line, text); });
}

int32_t QMB_CALL KVT_7786_Write_Calibration_Data()
{
    return Fixture_Export([](Stage& stage) { return stage.Write_Calibration({}); });
}

int32_t QMB_CALL KVT_7786_Get_Philtec_Config()
{
    return Philtec_Export(The_Fixture(),
                          [](Stage& stage) { return Get_Philtec_Config(stage, Fixture.Sensor, {Philtec_D_Series}); });
}

int32_t QMB_CALL KVT_7786_Get_Philtec_Target()
{
    return Philtec_Export(The_Fixture(),
                          [](Stage& stage) { return Get_Philtec_Target(stage, Fixture.Sensor, Philtec_Gain_Keyword); });
}

int32_t QMB_CALL KVT_7786_Get_Philtec_Cal_Table()
{
    return Philtec_Export(The_Fixture(), Get_Philtec_Cal_Table);
}

int32_t QMB_CALL KVT_7786_Set_Philtec_Offset(double volts)
{
    return Philtec_Export(The_Fixture(),
                          [&](Stage& stage) { return Set_Philtec_Volts(stage, Philtec_Set_Offset, volts); });
}

int32_t QMB_CALL KVT_7786_Set_Philtec_Vout(double volts)
{
    return Philtec_Export(The_Fixture(),
                          [&](Stage& stage) { return Set_Philtec_Volts(stage, Philtec_Set_Vout, volts); });
}
