#include "accessories/amplifiers/board_class.h"

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/factory_records.h"
#include "accessories/amplifiers/hv_interface.h"
#include "accessories/amplifiers/routes.h"
#include "accessories/bus/addresses.h"

namespace qmb {
namespace {

bool Known_HVI_Is_Healthy()
{
    if (!Is_Behind_HVI(1))
        return false;
    const std::optional<HVI_Status> status = Look_For_HVI();
    return status && status->flags == 0;
}

Board_Word Read_HVI_Class()
{
    if (!Known_HVI_Is_Healthy()) {
        Clear_HVI_Identity_Cache();
        const bool identified = Look_For_HVI().has_value();
        Idle_Amplifier_Channel(1);
        if (!identified)
            return {.outcome = Board_Word::Garbled};
        // The host is told of a code that the interface names but that describes nothing. A read writes no memory,
        // so the record of a code that does describe something is not written here.
        if (!Is_Known_Board_Code(HVI_Identity_Cache.board_code))
            Record_Error(Error::Unknown_Board_Code);
    }
    return {.value = HVI_Identity_Cache.board.board_class};
}

} // namespace

Board_Word Read_Amp_Board_Class(int32_t channel)
{
    if (channel == 1 && Use_Tester_I2C_Path) {
        if (Probe_I2C_Address(Bus_Address::HV_Interface))
            return Read_HVI_Class();
        Clear_HVI_Identity_Cache();
    }
    return Read_Stored_Board_Class(channel);
}

bool Idle_Routed_Channel(int32_t channel)
{
    const Board_Word board_class = Read_Amp_Board_Class(channel);
    if (board_class.value == Board_Class::Routed)
        return Idle_Amplifier_Channel(channel);
    // A board that no longer says what it is may have been unplugged, so its idle is not required to succeed.
    if (Is_Route_Selected(channel))
        Idle_Amplifier_Channel(channel);
    return board_class.outcome != Board_Word::Garbled;
}

} // namespace qmb
