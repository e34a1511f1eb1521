/* A host that starts a DC bias in the units that the header gives it, and unloads the library while one is on. */
#include <math.h>

#include "QMB_USB_Driver.h"
#include "simulator/stand_ins/lab.h"
#include "tests/dll/host.h"

int main(void)
{
    Load_Driver();
    Tester_List list = {0};
    CHECK(EXPORT(Get_Total_Tester_List)(&list));
    EXPORT(Assign_Tester_Index)(0, 0);

    /* Its level counts steps of the converter that the sense information record describes. */
    Sense_Info_Record output;
    EXPORT(External_Tester_IO_Control)(Tester_IOCTL_Sense_Info, &output);
    const int32_t steps = 1 << (output.Level.Bits - 1);
    DC_Bias_Request bias = {.Common = {.Drive_Switch = 1, .Return_Switch = 1, .Voltage_Scale = 2 * steps - 1},
                            .DC_Level = (int32_t)lround(2.0 * steps / (output.Level.Full_Scale_mV / 1000.0))};
    EXPORT(External_Tester_IO_Control)(Tester_IOCTL_DC_Bias, &bias);
    CHECK(bias.Common.Error_Code == 0);
    CHECK(fabs(Lab_Sample_Volts() - 2.0) < 0.01);
    EXPORT(External_Tester_IO_Control)(Tester_IOCTL_Cancel, &bias);

    CHECK(EXPORT(Run_DCBias)(5.0, 0, 0));
    CHECK(Lab_Sample_Volts() > 4.99 && Lab_Sample_Volts() < 5.01);

    Unload_Driver();
    CHECK(Lab_Sample_Volts() > -0.01 && Lab_Sample_Volts() < 0.01);
    CHECK(Lab_Open_Handles() == 0);
    return 0;
}
