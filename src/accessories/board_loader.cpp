// The export with which the factory gives a new board its identity.
#include "QMB_USB_Driver.h"
#include "accessories/amplifiers/factory_records.h"
#include "common/export_guard.h"

namespace qmb {
namespace {

Error::Code Load_Board_Record_By_Code(uint32_t board_code)
{
    Clear_Driver_Error();
    return Record_Error(Write_Amplifier_Factory_Record(board_code));
}

} // namespace
} // namespace qmb

using namespace qmb;

uint32_t QMB_CALL Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(uint32_t board_code)
{
    return Guarded(Error::I2C_Write, [&] { return Load_Board_Record_By_Code(board_code); });
}
