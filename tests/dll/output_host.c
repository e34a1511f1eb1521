/* A host that unloads the library while a DC bias is on the sample. */
#include "QMB_USB_Driver.h"
#include "simulator/stand_ins/lab.h"
#include "tests/dll/host.h"

int main(void)
{
    Load_Driver();
    Tester_List list = {0};
    CHECK(EXPORT(Get_Total_Tester_List)(&list));
    EXPORT(Assign_Tester_Index)(0, 0);
    CHECK(EXPORT(Run_DCBias)(5.0, 0, 0));
    CHECK(Lab_Sample_Volts() > 4.99 && Lab_Sample_Volts() < 5.01);

    Unload_Driver();
    CHECK(Lab_Sample_Volts() > -0.01 && Lab_Sample_Volts() < 0.01);
    CHECK(Lab_Open_Handles() == 0);
    return 0;
}
