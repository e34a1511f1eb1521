// The instruments on the accessory bus, taken together.
#pragma once

namespace qmb {

/// Whether the current source is identified anew, or taken to be the one already known.
enum class Current_Source_Identity { Keep, Reread };

/// Brings every attached instrument to rest. One that is absent or fails does not hold up the others.
void Reset_I2C_Instruments(Current_Source_Identity identity);

} // namespace qmb
