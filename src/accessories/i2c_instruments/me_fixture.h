// The magnetoelectric thin-film fixture: an expander that switches its X-Z path, and an identity memory.
#pragma once

#include "common/error.h"

namespace qmb {

void Reset_ME_Thin_Film_Fixture();
Error::Code Write_ME_Fixture_Default_Identity();

} // namespace qmb
