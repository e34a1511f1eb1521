/*
 * Calls one reset after another and looks at no result, so a failing instrument leaves the rest to
 * be reset.
 */
#include "accessories/i2c_instruments/i2c_instruments.h"

#include "QMB_USB_Driver.h"
#include "accessories/i2c_instruments/current_source.h"
#include "accessories/i2c_instruments/klns.h"
#include "accessories/i2c_instruments/lcr_meter/lcr_meter.h"
#include "accessories/i2c_instruments/me_fixture.h"
#include "accessories/i2c_instruments/signal_generator.h"

namespace qmb {

void Reset_I2C_Instruments(Current_Source_Identity identity)
{
    // Comes first because the reset that follows acts only on an identified source.
    if (identity == Current_Source_Identity::Reread)
        Identify_KVT_Current_Source();
    Reset_KVT_Current_Source();
    Reset_ME_Thin_Film_Fixture();
    Reset_KLNS_Connector();
    Reset_KLNS_Selector();
    Reset_KVT_5521_LCR();
    Reset_KVT_8876_Matrix_Board();
    Reset_KVT_5532_SigGen();
}

} // namespace qmb
