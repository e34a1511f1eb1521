/*
 * Measures a pulse and a leakage at 5 V, then starts a 2 V DC bias and cancels it, and prints what it measured as
 * CSV.
 *
 *     pulse_and_leakage [ADDRESS] [TESTER]
 *
 * TESTER is the position of the tester in the list, 1 unless given; the address (of a vibrometer) is not used.
 * Link it with the import library of QMB_USB_Driver.dll. `./dev run` runs it against the simulated laboratory, whose
 * second tester holds a leaky capacitor.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "QMB_USB_Driver.h"

enum { Leakage_Points = 10 };
static const double Pulse_Volts = 5.0;
static const double Pulse_Width_Ms = 0.1;
static const double Leakage_Volts = 5.0;
static const double Point_Time_Ms = 10.0;
static const double Bias_Volts = 2.0;

/* Times in requests and results count 10 ns. */
static int32_t Ticks(double milliseconds)
{
    return (int32_t)lround(milliseconds * 1e5);
}

static double Volts_Per_Count(int32_t full_scale_mV, int32_t bits)
{
    return ldexp(full_scale_mV / 1000.0, 1 - bits);
}

static bool Succeeded(const char* what, const Tester_Request_Block* request)
{
    if (request->Error_Code == 0)
        return true;
    const Driver_Error_Record* error = Get_Driver_Error(request->Error_Code);
    fprintf(stderr, "%s: error %d: %s\n", what, (int)request->Error_Code, error->Title);
    return false;
}

/* The ordinary switches of a measurement, with the level chosen by the library. */
static void Set_Common(Tester_Request_Block* request, int32_t voltage_scale)
{
    request->Amplification_Level = 1;
    request->Auto_Amplification = 1;
    request->Compensation = 1;
    request->Drive_Switch = 1;
    request->Return_Switch = 1;
    request->Voltage_Scale = voltage_scale;
}

/* The conversions of a run's results; ask for them after the run, whose signal path they describe. */
typedef struct Scales {
    double volts_per_count;
    double nC_per_count;
} Scales;

static Scales Scales_Of(const Tester_Request_Block* run)
{
    ADC_Info_Record adc;
    External_Tester_IO_Control(Tester_IOCTL_ADC_Info, &adc);
    Tester_Description_Record description;
    External_Tester_IO_Control(Tester_IOCTL_Tester_Description, &description);
    const double sense_nF = run->Reference_Value / 1000.0 / run->Reference_Scale;
    const double gain = fabs((double)description.Gains[run->Amplification_Level] / QMB_UNITY_GAIN(&description));
    return (Scales){
        .volts_per_count = Volts_Per_Count(adc.Drive_Voltage.Full_Scale_mV, adc.Drive_Voltage.Bits),
        .nC_per_count = Volts_Per_Count(adc.Sense.Full_Scale_mV, adc.Sense.Bits) * sense_nF / gain,
    };
}

/* Before each measurement: chooses the clock for the length of what it measures. */
static void Choose_Clock(double milliseconds)
{
    Clock_Info_Record clock = {.Requested_Period = milliseconds};
    External_Tester_IO_Control(Tester_IOCTL_Clock_Info, &clock);
}

/* With Voltage_Scale = 2^bits - 1, a level counts steps of the converter: full scale / 2^(bits - 1). */
static int32_t Code(double volts, Converter_Range converter)
{
    return (int32_t)lround(volts / Volts_Per_Count(converter.Full_Scale_mV, converter.Bits));
}

static bool Measure_Pulse(const Drive_Info_Record* drive)
{
    Choose_Clock(Pulse_Width_Ms);
    Pulse_Request* request = calloc(1, QMB_REQUEST_BYTES(Pulse_Request, 2));
    if (request == NULL)
        return false;
    Set_Common(&request->Common, 0); /* The pulse sets its Voltage_Scale itself. */
    request->Pulse_Count = 1;
    request->Pulses[0] = (Pulse_Descriptor){
        .Pulse_Level = Code(Pulse_Volts, drive->Level),
        .Pulse_Delay = Ticks(1.0),
        .Pulse_Width = Ticks(Pulse_Width_Ms),
        .Pulse_Measure = 1,
    };
    External_Tester_IO_Control(Tester_IOCTL_Pulse, request);
    const bool measured = Succeeded("pulse", &request->Common);
    if (measured) {
        const Scales scales = Scales_Of(&request->Common);
        const Result_Record* results = QMB_RESULTS(request);
        printf("pulse,time_ms,volts,charge_nC\n");
        for (int k = 0; k < 2; ++k)
            printf("pulse,%.3f,%.3f,%.4f\n", results[k].Time / 1e5, results[k].Drive_Voltage * scales.volts_per_count,
                   results[k].Charge * scales.nC_per_count);
    }
    free(request);
    return measured;
}

static bool Measure_Leakage(const Drive_Info_Record* drive)
{
    Choose_Clock(Leakage_Points * Point_Time_Ms);
    Leakage_Request* request = calloc(1, QMB_REQUEST_BYTES(Leakage_Request, Leakage_Points));
    if (request == NULL)
        return false;
    Set_Common(&request->Common, (1 << drive->Scale.Bits) - 1);
    request->Leakage_Point_Count = Leakage_Points;
    request->Soak_Period = Ticks(10.0);
    request->Measurement_Time = Ticks(Point_Time_Ms);
    request->Leakage_Voltage = Code(Leakage_Volts, drive->Level);
    External_Tester_IO_Control(Tester_IOCTL_Leakage, request);
    const bool measured = Succeeded("leakage", &request->Common);
    if (measured) {
        const Scales scales = Scales_Of(&request->Common);
        const Result_Record* results = QMB_RESULTS(request);
        /* Each Charge has gathered since the sample was driven: the current is its slope. */
        printf("leakage,time_ms,volts,charge_nC,current_nA\n");
        for (int k = 0; k < Leakage_Points; ++k) {
            const double current_nA = k == 0 ? 0.0
                                             : (results[k].Charge - results[k - 1].Charge) * scales.nC_per_count /
                                                   ((results[k].Time - results[k - 1].Time) * 1e-8);
            printf("leakage,%.3f,%.3f,%.4f,%.4f\n", results[k].Time / 1e5,
                   results[k].Drive_Voltage * scales.volts_per_count, results[k].Charge * scales.nC_per_count,
                   current_nA);
        }
    }
    free(request);
    return measured;
}

/* The DC bias and the waveform drive through the second converter, which the sense information record describes. */
static bool Hold_Bias(void)
{
    Sense_Info_Record output;
    External_Tester_IO_Control(Tester_IOCTL_Sense_Info, &output);
    DC_Bias_Request request = {0};
    Set_Common(&request.Common, (1 << output.Level.Bits) - 1);
    request.DC_Level = Code(Bias_Volts, output.Level);
    External_Tester_IO_Control(Tester_IOCTL_DC_Bias, &request);
    const bool started = Succeeded("DC bias", &request.Common);
    if (started) {
        printf("dc_bias,volts\n");
        printf("dc_bias,%.3f\n", request.DC_Level * Volts_Per_Count(output.Level.Full_Scale_mV, output.Level.Bits));
    }
    /* Even a refused bias counts as an active output until it is cancelled. */
    Tester_Request_Block cancel = {0};
    External_Tester_IO_Control(Tester_IOCTL_Cancel, &cancel);
    return started;
}

int main(int argc, char** argv)
{
    const int32_t position = argc > 2 ? atoi(argv[2]) : 1;
    /* The one error record, which the listing writes into as well: reading its Code later overwrites nothing. */
    const Driver_Error_Record* errors = Get_Driver_Error(0);
    Tester_List testers = {0};
    const bool listed = Get_Total_Tester_List(&testers);
    if (errors->Code != 0) /* 48: a tester did not take its firmware. */
        fprintf(stderr, "The listing reports error %d: %s\n", (int)errors->Code, Get_Driver_Error(errors->Code)->Title);
    if (!listed || testers.Count <= position) {
        fprintf(stderr, "There is no tester %d.\n", (int)position);
        return EXIT_FAILURE;
    }
    fprintf(stderr, "Measuring on tester \"%s\".\n", testers.Entries[position].Name);
    Assign_Tester_Index(position, 1);

    Drive_Info_Record drive;
    External_Tester_IO_Control(Tester_IOCTL_Drive_Info, &drive);
    const bool pulsed = Measure_Pulse(&drive);
    const bool leaked = Measure_Leakage(&drive);
    const bool biased = Hold_Bias();
    return pulsed && leaked && biased ? EXIT_SUCCESS : EXIT_FAILURE;
}
