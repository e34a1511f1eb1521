// The test head of family 70.
#pragma once

#include <cstdint>

#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

/// A head that asks for its configuration is sent it. Cleared when that did not help; set by every hardware refresh.
inline bool Family_70_Reconfigure_Enabled = true;
inline const Load_State Test_Head_State{Family_70_Reconfigure_Enabled};
inline const Tester_State Test_Head_Setting{Family_70_Reconfigure_Enabled};

/// All false when the status cannot be read.
struct Test_Head_Status {
    bool was_read = false;
    bool answers = false;
    bool not_in_virtual_ground = false;
    bool reduced_scale = false;
    bool amp_interface_flag = false;
    bool wants_configuration = false;
    uint8_t configuration = 0;
};

Test_Head_Status Read_Test_Head_Status();
/// The status after the head has been sent the configuration that it asks for.
Test_Head_Status Service_Test_Head();

} // namespace qmb
