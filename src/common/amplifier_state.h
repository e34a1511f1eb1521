// What the tester's own routines must know of the amplifiers. Written in accessories/, except where stated.
#pragma once

#include <cstdint>

#include "common/load_state.h"

namespace qmb {

/// The selected range of the internal amplifier: 0 is the tester's own drive, -1 none (after an idle or a failure).
inline int32_t Current_Amp_Range_Index = 0;
/// Gain of the external 200 V amplifier, 0 for none.
inline int32_t External_Amp_Gain = 0;
/// An amplifier is wired permanently into the drive. Written by Get_Accessory_Configuration.
inline bool HV_Interface_Detected = false;

/// Which internal amplifier the tester has. The host sees a copy in the range table.
inline uint32_t Internal_Amplifier_ID = 0;

inline const Load_State Amplifier_State{Current_Amp_Range_Index, External_Amp_Gain, HV_Interface_Detected,
                                        Internal_Amplifier_ID};

/// The internal amplifier is one of the 500 V kind, whose controller switches the signal path itself.
inline bool Has_500V_PIC_Amplifier()
{
    return (Internal_Amplifier_ID & 0xF000F000) == 0xA0005000;
}

} // namespace qmb
