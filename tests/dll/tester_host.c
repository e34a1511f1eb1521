/* A host's start-up, from loading the library to unloading it. */
#include <string.h>

#include "QMB_USB_Driver.h"
#include "simulator/stand_ins/lab.h"
#include "tests/dll/host.h"

int main(void)
{
    Load_Driver();
    CHECK(EXPORT(Get_HW_Driver_Version)() == 54500);
    CHECK(EXPORT(How_Many_Testers_Are_There)() == 2);
    /* No tester is selected yet, so the answer is no. The same question gets a yes below, once
       Assign_Tester_Index has picked entry 0 of the list. */
    CHECK(!EXPORT(Are_You_There_Little_External_Tester)());

    Tester_List list = {0};
    CHECK(EXPORT(Get_Total_Tester_List)(&list));
    CHECK(Lab_Has_Seen("OUT A0 0000 0000: 80 FE"));
    CHECK(list.Count == 2);
    CHECK(strcmp(list.Entries[0].Name, "Simulated") == 0);
    CHECK(strcmp(list.Entries[1].Name, "Corrintex MV") == 0);
    CHECK(list.Entries[1].Capabilities->Family == 45);

    EXPORT(Assign_Tester_Index)(0, 0);
    CHECK(EXPORT(Are_You_There_Little_External_Tester)());
    CHECK(EXPORT(What_Is_Tester_ID)() == 0xFE6C);
    CHECK(EXPORT(What_Is_Tester_USD)()->Family == 101);

    /* The read takes no length, so the buffer has the full QMB_TEXT_SIZE. */
    char serial_number[QMB_TEXT_SIZE];
    CHECK(EXPORT(Read_Tester_Serial_Number)(serial_number) == 0);
    CHECK(strcmp(serial_number, "SIM-0001") == 0);
    CHECK(strcmp(EXPORT(Get_Driver_Error)(9)->Title, "Manual STOP") == 0);

    Unload_Driver();
    /* Counted after the unload, because this host closes nothing itself: whatever the library
       opened, it has to give back while it goes. */
    CHECK(Lab_Open_Handles() == 0);
    return 0;
}
