// The KLNS sensor connector, an expander with an identity memory, and the KLNS sensor selector.
#pragma once

#include "common/error.h"

namespace qmb {

void Reset_KLNS_Connector();
void Reset_KLNS_Selector();
Error::Code Write_KLNS_Default_Identity();

} // namespace qmb
