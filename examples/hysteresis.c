/*
 * Measures one ferroelectric loop on the first tester, and prints it as CSV.
 * Link it with the import library of QMB_USB_Driver.dll. `./dev demo` runs it against a simulated tester.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "QMB_USB_Driver.h"

enum { Points = 81 };
static const double Amplitude_Volts = 5.0;
static const double Period_Ms = 10.0;

static int Fail(int32_t code)
{
    const Driver_Error_Record* error = Get_Driver_Error(code);
    fprintf(stderr, "Error %d: %s\n%s\n", (int)code, error->Title, error->Remedy);
    return EXIT_FAILURE;
}

/* From 0 up to 1, down to -1 and back, as the phase goes from 0 to 1. */
static double Triangle(double phase)
{
    return phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
}

static double Volts_Per_Count(int32_t full_scale_mV, int32_t bits)
{
    return ldexp(full_scale_mV / 1000.0, 1 - bits);
}

static void Describe_Loop(Hysteresis_Request* request)
{
    Drive_Info_Record drive;
    External_Tester_IO_Control(Tester_IOCTL_Drive_Info, &drive);
    /* This question also chooses the clock that suits the period. */
    Clock_Info_Record clock = {.Requested_Period = Period_Ms};
    External_Tester_IO_Control(Tester_IOCTL_Clock_Info, &clock);

    request->Common.Amplification_Level = 1;
    request->Common.Auto_Amplification = 1;
    request->Common.Compensation = 1;
    request->Common.Drive_Switch = 1;
    request->Common.Return_Switch = 1;
    request->Common.Voltage_Scale = (1 << drive.Scale.Bits) - 1;
    request->Delay_Enabled = 1; /* An unmeasured loop first, and 10 ms of rest. */
    request->Delay_Long_Unit = 1;
    request->Delay_Period = 10;
    request->Point_Count = Points;
    request->Period_Per_Point = (int32_t)(Period_Ms * 1e5 / (Points - 1));

    const double volts_per_code = Volts_Per_Count(drive.Level.Full_Scale_mV, drive.Level.Bits);
    int32_t* voltages = request->Point_Voltages;
    for (int k = 0; k < Points; ++k)
        voltages[k] = (int32_t)lround(Amplitude_Volts * Triangle(k / (Points - 1.0)) / volts_per_code);
}

static void Print_Loop(Hysteresis_Request* request)
{
    ADC_Info_Record adc;
    External_Tester_IO_Control(Tester_IOCTL_ADC_Info, &adc);
    /* Asked after the run, it has the gains of the signal path that the run took. */
    Tester_Description_Record description;
    External_Tester_IO_Control(Tester_IOCTL_Tester_Description, &description);

    const Tester_Request_Block* run = &request->Common;
    const double sense_nF = run->Reference_Value / 1000.0 / run->Reference_Scale;
    const double gain = fabs((double)description.Gains[run->Amplification_Level] / QMB_UNITY_GAIN(&description));
    const double nC_per_count = Volts_Per_Count(adc.Sense.Full_Scale_mV, adc.Sense.Bits) * sense_nF / gain;
    const double volts_per_count = Volts_Per_Count(adc.Drive_Voltage.Full_Scale_mV, adc.Drive_Voltage.Bits);

    const Result_Record* points = QMB_RESULTS(request);
    printf("time_ms,volts,charge_nC\n");
    for (int k = 0; k < Points; ++k)
        printf("%.3f,%.3f,%.3f\n", points[k].Time / 1e5, points[k].Drive_Voltage * volts_per_count,
               points[k].Charge * nC_per_count);
}

int main(void)
{
    Tester_List testers = {0};
    if (!Get_Total_Tester_List(&testers) || testers.Count == 0) {
        fprintf(stderr, "No tester was found.\n");
        return EXIT_FAILURE;
    }
    fprintf(stderr, "Measuring on tester \"%s\".\n", testers.Entries[0].Name);
    Assign_Tester_Index(0, 1);

    Hysteresis_Request* request = calloc(1, QMB_REQUEST_BYTES(Hysteresis_Request, Points));
    if (request == NULL)
        return EXIT_FAILURE;
    Describe_Loop(request);
    const bool ran = External_Tester_IO_Control(Tester_IOCTL_Hysteresis, request) == 1;
    const int32_t outcome = request->Common.Error_Code;
    if (ran && outcome == 0)
        Print_Loop(request);
    free(request);
    return outcome != 0 ? Fail(outcome) : ran ? EXIT_SUCCESS : EXIT_FAILURE;
}
