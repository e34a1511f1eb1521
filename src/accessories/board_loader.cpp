// The export with which the factory gives a new board its identity.
#include "QMB_USB_Driver.h"
#include "accessories/amplifiers/factory_records.h"
#include "accessories/i2c_instruments/klns.h"
#include "accessories/i2c_instruments/me_fixture.h"
#include "common/export_guard.h"
#include "tester/models.h"

namespace qmb {
namespace {

// Codes other than the two instruments' go to the amplifier records before the bus is looked at,
// so No_I2C_Bus from the test below concerns the instruments alone.
Error::Code Write_Factory_Record(uint32_t board_code)
{
    if (board_code != ME_Fixture_Code && board_code != KLNS_Code)
        return Write_Amplifier_Factory_Record(board_code);
    if (!Tester_I2C_Bus_Present)
        return Error::No_I2C_Bus;
    // Just two codes get this far, so whatever is not ME_Fixture_Code is KLNS_Code here. Another
    // instrument would need a change both here and in the first test.
    return board_code == ME_Fixture_Code ? Write_ME_Fixture_Default_Identity() : Write_KLNS_Default_Identity();
}

Error::Code Load_Board_Record_By_Code(uint32_t board_code)
{
    Clear_Driver_Error();
    return Record_Error(Write_Factory_Record(board_code));
}

} // namespace
} // namespace qmb

using namespace qmb;

uint32_t QMB_CALL Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(uint32_t board_code)
{
    return Guarded(Error::I2C_Write, [&] { return Load_Board_Record_By_Code(board_code); });
}
