/* A host that unloads the library with every output that it can switch switched on, on both of its testers. */
#include <math.h>

#include "QMB_USB_Driver.h"
#include "simulator/stand_ins/lab.h"
#include "tests/dll/host.h"

static void Run_LCR(int32_t command, uint8_t input)
{
    KVT_5521_LCR_Record* meter = EXPORT(Get_KVT_5521_LCR)();
    meter->Transfer_Area[0] = input;
    meter->Command = command;
    CHECK(EXPORT(KVT_5521_LCR)() == 0);
}

/* Closes the route that is not for tasks: route 3 of the board on channel 2. */
static void Close_Route_Control(void)
{
    Tester_Request_Block block = {.HV_Channel = 2};
    EXPORT(External_Tester_IO_Control)(Tester_IOCTL_Amplifier_Route_Control, &block);
    CHECK(block.Error_Code == 0);
    CHECK(Lab_Live_Route(2) == 3);
}

/* 50 V through the board on channel 1, whose amplifier's gain is 400. */
static void Start_DC_Bias(void)
{
    CHECK(EXPORT(Run_DCBias)(50.0, 1, 1));
    CHECK(Lab_Live_Route(1) == 1);
    CHECK(fabs(Lab_Sample_Volts() - 50.0) < 0.5);
}

static void Set_LCR_Meter_Outputs(void)
{
    KVT_5521_LCR_Record* meter = EXPORT(Get_KVT_5521_LCR)();
    CHECK(meter->Model == 0x5521);
    meter->Vout1_Volts = 1.5;
    Run_LCR(KVT_5521_Set_Vout1, 0);
    meter->Vout2_Volts = -2.0;
    Run_LCR(KVT_5521_Set_Vout2, 0);
    Run_LCR(KVT_5521_Select_Path, 0);
    Run_LCR(KVT_5521_Select_Range, 2);
    Run_LCR(KVT_5521_Set_Sweep_Relay, 1);
    CHECK(Lab_LCR_Vout_Code(1) == 1500 && Lab_LCR_Vout_Code(2) == -2000);
    CHECK(Lab_LCR_Relays() == 0xF4);
}

/* A bias on the second tester, which the host then turns away from. */
static void Start_Bias_On_The_Second_Tester(void)
{
    EXPORT(Assign_Tester_Index)(1, 0);
    CHECK(EXPORT(Run_DCBias)(2.0, 0, 0));
    CHECK(fabs(Lab_Second_Sample_Volts() - 2.0) < 0.1);
    EXPORT(Assign_Tester_Index)(0, 0);
}

enum Round { Route_Control_First, Route_Control_Last, Selected_Again, Second_Tester_Playing };

/* Only one channel is ever live, so the later of the two opens the other's route. A selection in between must open
 * every route that the library closed. */
static void Switch_Everything_On_And_Unload(enum Round round)
{
    Load_Driver();
    Tester_List list = {0};
    CHECK(EXPORT(Get_Total_Tester_List)(&list));
    if (round == Second_Tester_Playing)
        Start_Bias_On_The_Second_Tester();
    else
        EXPORT(Assign_Tester_Index)(0, 0);

    if (round == Route_Control_First) {
        Close_Route_Control();
        Start_DC_Bias();
    } else {
        Start_DC_Bias();
        Close_Route_Control();
    }
    CHECK(fabs(Lab_Sample_Volts()) > 1.0);
    if (round == Selected_Again)
        EXPORT(Assign_Tester_Index)(0, 0);

    Set_LCR_Meter_Outputs();
    CHECK(EXPORT(Thermex_77TX_Set_Temperature)(30.0) == 0);
    CHECK(Lab_Chamber_Set_Point() == 30.0);

    Unload_Driver();
    CHECK(fabs(Lab_Sample_Volts()) < 0.01);
    CHECK(fabs(Lab_Second_Sample_Volts()) < 0.01);
    CHECK(Lab_Live_Route(1) == 0);
    CHECK(Lab_Live_Route(2) == 0);
    CHECK(Lab_LCR_Vout_Code(1) == 0 && Lab_LCR_Vout_Code(2) == 0);
    CHECK(Lab_LCR_Relays() == 0xF9); /* As its reset leaves them: the reference path, range 0, no sweep. */
    CHECK(Lab_Chamber_Set_Point() == -273.0);
    CHECK(Lab_Open_Handles() == 0);
}

int main(void)
{
    Lab_Plug_Every_Output();
    Switch_Everything_On_And_Unload(Route_Control_First);
    Switch_Everything_On_And_Unload(Route_Control_Last);
    Switch_Everything_On_And_Unload(Selected_Again);
    Switch_Everything_On_And_Unload(Second_Tester_Playing);
    return 0;
}
