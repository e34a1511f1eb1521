// Powers the tester's internal amplifier, switches its ranges and idles it.
// Its ranges are in Amplifier_Range_Table (common/amplifier_state.h); Set_Internal_Amp_Level selects one.
#pragma once

#include <cstdint>

#include "common/amplifier_state.h"
#include "common/error.h"
#include "common/load_state.h"
#include "common/tester_state.h"

namespace qmb {

/// The request's Amplifier_Mode that uses it. Higher modes use an external amplifier.
inline constexpr int32_t Internal_Amplifier_Mode = 1;

// What the last identification found.
inline bool I2C_Power_Switch_Present = false;
inline bool Internal_Amp_Control_Present = false; ///< An expander or a controller.
inline const Load_State Internal_Amp_Parts_State{I2C_Power_Switch_Present, Internal_Amp_Control_Present};
inline const Tester_State Internal_Amp_Parts{I2C_Power_Switch_Present, Internal_Amp_Control_Present};

/// Powers it with its output disengaged.
bool Enable_Internal_Amplifier();
/// The body of Set_Internal_Amp_Level.
Error::Code Select_Internal_Amp_Range(int32_t index);
/// Switches a 500 V amplifier's high voltage off; no range is selected afterwards. Other amplifiers are left alone.
void Idle_Internal_PIC_Amplifier();

/// Tells the 500 V amplifiers that need it that a task begins, and waits for their supply.
/// Error::I2C_Write when the amplifier was not told: the task must not run then.
Error::Code Begin_Internal_PIC_Amp_Task(int32_t amplifier_mode);
void End_Internal_PIC_Amp_Task(int32_t amplifier_mode);

/// What the amplifier's controller reports. All clear for an amplifier without one.
struct Internal_Amp_Status {
    Error::Code transfer_error = Error::None;
    bool interlock_open = false;
    Error::Code fault = Error::None; ///< Of a 500 V amplifier's own high-voltage switch.
};

Internal_Amp_Status Read_Internal_Amp_Status();

} // namespace qmb
