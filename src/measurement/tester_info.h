// The records in which the host learns the selected tester's parameters.
#pragma once

#include "QMB_USB_Driver.h"

namespace qmb {

void Get_Tester_Drive_Info(Drive_Info_Record& record);
void Get_Tester_Sense_Info(Sense_Info_Record& record);
void Get_Tester_Auxiliary_Info(Auxiliary_Info_Record& record);
void Get_Tester_ADC_Info(ADC_Info_Record& record);
void Get_Tester_Description(Tester_Description_Record& record);
/// Also sets Fast_Clock_Selected.
void Get_Tester_Clock_Info(Clock_Info_Record& record);

} // namespace qmb
