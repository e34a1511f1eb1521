/*
 * QMB_USB_Driver: ferroelectric testers, their amplifiers and their accessory instruments.
 * The vibrometer's own interface is in Vib.h.
 *
 * Calling     Every function has an undecorated name and the C calling convention. bool is one byte.
 * Threads     Call from one thread at a time. A call returns when its work is done.
 * Errors      A driver error code is an int32_t, 0 meaning "Valid Data"; Get_Driver_Error gives its texts.
 * Ownership   What the host passes stays the host's and is touched only during the call, unless the function says
 *             otherwise. A returned pointer is the library's: never free it.
 * Layout      Records are laid out as a 32-bit Windows compiler does by default (a double on 8 bytes). The checks
 *             after each record stop a build that would lay it out differently.
 */
#ifndef QMB_USB_DRIVER_H
#define QMB_USB_DRIVER_H

#include <assert.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define QMB_CALL __cdecl
#else
#define QMB_CALL
#endif

#define QMB_CHECK_SIZE(record, bytes) static_assert(sizeof(record) == (bytes), #record " has the wrong size")
#define QMB_CHECK_OFFSET(record, field, byte) static_assert(offsetof(record, field) == (byte), #field " is misplaced")
/* For a record that holds pointers, whose offsets are fixed only where a pointer has four bytes. */
#define QMB_CHECK_OFFSET_32(record, field, byte)                                                                       \
    static_assert(sizeof(void*) != 4 || offsetof(record, field) == (byte), #field " is misplaced")

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Errors ====================================================================================================== */

/** The texts of an error code. There is one record: it lives until unload, and every Get_Driver_Error rewrites it. */
typedef struct Driver_Error_Record {
    int32_t Code; /**< The code last looked up, or left since by a bus or accessory routine (the texts stay). */
    char Title[512];
    char Cause[512];
    char Remedy[2048];
} Driver_Error_Record;

QMB_CHECK_OFFSET(Driver_Error_Record, Title, 4);
QMB_CHECK_OFFSET(Driver_Error_Record, Cause, 516);
QMB_CHECK_OFFSET(Driver_Error_Record, Remedy, 1028);
QMB_CHECK_SIZE(Driver_Error_Record, 3076);

/** Looks a code up. A code without a meaning gets the title "Unspecified Error". */
Driver_Error_Record* QMB_CALL Get_Driver_Error(int32_t code);
/** Puts code 0, "Valid Data", into the error record. */
void QMB_CALL Clear_Driver_Error(void);

/* ==== Tester models =============================================================================================== */

/* ==== Finding and selecting a tester ============================================================================== */

/* ==== The tester's memory ========================================================================================= */

/* ==== The accessory bus and the amplifiers ======================================================================== */

/* ==== Measurement requests ======================================================================================== */

/** The head of every measurement request. Each task's own request starts with it. */
typedef struct Tester_Request_Block {
    int32_t Reference_Value;            /**< Out: the sense element of the run, in 1 / Reference_Scale pF. */
    int32_t Amplification_Level;        /**< In and out: 0 is the most sensitive level. */
    int32_t Applied_Level;              /**< Out, families 45 and 46: the level of the last run. */
    int32_t Auto_Amplification;         /**< Nonzero: change the level between runs until the signal fits. */
    int32_t Compensation;               /**< Nonzero: trim the sample's drift away before measuring. */
    int32_t Skip_Reference_Subtraction; /**< Leakage, nonzero: the charge is the measurement pass alone. */
    int32_t Attempt_Count;              /**< Out: auto-amplification attempts made. */
    int32_t Compensation_Attempt_Count; /**< Out: compensation passes made. */
    int32_t Error_Code;                 /**< Out: the outcome. Only 0 means valid data. */
    int32_t Internal_Reference_1;       /**< Nonzero: measure the built-in 1.0 nF capacitor, */
    int32_t Internal_Reference_2;       /**< the 2.5 megohm resistor, */
    int32_t Internal_Reference_3;       /**< ferroelectric capacitor A, */
    int32_t Internal_Reference_4;       /**< ferroelectric capacitor B. */
    int32_t Drive_Switch;               /**< Switch of the signal path; 1 for an ordinary measurement. */
    int32_t Return_Switch;              /**< Likewise. The internal references act only while it is nonzero. */
    int32_t Voltage_Scale;              /**< Multiplier of the request's voltages; 2^bits - 1 leaves them as codes. */
    int32_t Voltage_Offset;             /**< Drive code added to every point; the level at rest. */
    int32_t Amplifier_Mode;             /**< 0 the tester's own drive, 1 the internal amplifier, 2 and up external. */
    int32_t HV_Channel;                 /**< Channel of the external amplifier: 1 or 2. */
    int32_t HV_Route;                   /**< Its route: 1, 2 or 3. */
    int32_t Waveform_Continue;          /**< Waveform, nonzero: only tell the tester to go on. */
    int32_t Header_Tag;                 /**< Its low byte travels to the tester in the task header. */
    int32_t Reserved_88;
    int32_t Family_Setup_Value; /**< Out: the set-up value of the tester's model. */
    int32_t Range_Value;        /**< Out: the level's ramp time; after some refusals, the limit that was broken. */
    int32_t Level_Changed_Flag; /**< Cleared when auto-amplification moves to a higher level. */
    int32_t Reserved_104[2];
    int32_t Reference_Scale; /**< Out: counts of Reference_Value per pF. */
    int32_t Reserved_116[2];
    int32_t Use_LCR_Meter;         /**< Leakage, nonzero: measure in the LCR-meter mode. */
    int32_t Range_Gain_Numerator;  /**< Out, low-resistance ranges: the gain of the level as a fraction, */
    int32_t Range_Gain_Divisor;    /**< its divisor, */
    int32_t Range_Reference;       /**< and the model's value that the fraction refers to. */
    int32_t Measurement_Pass_Only; /**< Hysteresis without Compensation, nonzero: reuse the last reference pass. */
    int32_t Integrator_Open_Point; /**< Hysteresis: the point at which the integrator opens; -1 never. */
    int32_t Sync_Start_Point;      /**< Hysteresis: first point with the sync output on. Written back plus 7. */
    int32_t Sync_Stop_Point;       /**< First point after that window; both 0 for all points. Written back plus 7. */
    int32_t Fixed_Range_Packet;    /**< Nonzero: the lowest level's range packet is sent at every level. */
    int32_t Reserved_160;
    int32_t Task_Code; /**< Written by the task. */
} Tester_Request_Block;

QMB_CHECK_OFFSET(Tester_Request_Block, Error_Code, 32);
QMB_CHECK_OFFSET(Tester_Request_Block, Drive_Switch, 52);
QMB_CHECK_OFFSET(Tester_Request_Block, Amplifier_Mode, 68);
QMB_CHECK_OFFSET(Tester_Request_Block, Range_Value, 96);
QMB_CHECK_OFFSET(Tester_Request_Block, Reference_Scale, 112);
QMB_CHECK_OFFSET(Tester_Request_Block, Use_LCR_Meter, 124);
QMB_CHECK_OFFSET(Tester_Request_Block, Measurement_Pass_Only, 140);
QMB_CHECK_OFFSET(Tester_Request_Block, Task_Code, 164);
QMB_CHECK_SIZE(Tester_Request_Block, 168);

/** One measured point. The inputs are calibrated ADC counts. */
typedef struct Result_Record {
    int32_t Time;          /**< Since the first point, in 10 ns. */
    int32_t Drive_Voltage; /**< The drive as the tester read it back. */
    int32_t Charge;        /**< The sense input. */
    int32_t HV_Monitor;    /**< The amplifier's monitor input. */
    int32_t Sensor_1;      /**< The first auxiliary input. */
    int32_t Sensor_2;      /**< The second auxiliary input. */
} Result_Record;

QMB_CHECK_SIZE(Result_Record, 24);

/* ==== Outputs that run until they are cancelled =================================================================== */

/* ==== Information records ========================================================================================= */

/* ==== Options ===================================================================================================== */

/** The host's options, each on when nonzero. Every Assign_Tester_Index clears them. */
typedef struct Evaluation_Booleans {
    uint8_t Raw_Values_Option;           /**< No compensation, no reference pass. */
    uint8_t Skip_Compensation;           /**< Hysteresis and leakage run without the compensation loop. */
    uint8_t Sensor_1_Shows_HV_Monitor;   /**< Hysteresis results: Sensor_1 holds HV_Monitor, */
    uint8_t Sensor_1_Shows_Sensor_2;     /**< or Sensor_2. */
    uint8_t Synchronise_All_Segments;    /**< Every segment, and the compensation runs, carry the sync output. */
    uint8_t Stop_Ranging_On_Error;       /**< Auto-amplification ends at the first error or hardware overflow. */
    uint8_t Sensor_1_Shows_Reference;    /**< Hysteresis: the reference goes to Sensor_1 and is not subtracted. */
    uint8_t Leakage_Reference_Only;      /**< Leakage results: the reference pass alone, */
    uint8_t Leakage_Measurement_Only;    /**< or the measurement pass alone. */
    uint8_t No_Excitation;               /**< Hysteresis: the drive stays at rest and the integrator closed. */
    uint8_t Force_Amplifier_Flag;        /**< Families 80 and 90: the header's amplifier flag is always set. */
    uint8_t Only_TIA_Overvoltage;        /**< Of the tester's overvoltage flags only the TIA's count, */
    uint8_t Only_Integrator_Overvoltage; /**< or only the integrator's. */
    uint8_t Force_Fast_Mode;             /**< Hysteresis runs in the fast waveform mode whatever its length. */
    uint8_t Force_Fast_TIA_Range;        /**< Families 101 to 103: a fast run takes one fixed TIA range at level 0. */
    uint8_t Unused;
    uint8_t PIC_Bypass;           /**< The internal amplifier's controller is left alone, in range 1. */
    uint8_t Keep_Unclamped_Level; /**< Family 48: a level above the model's highest is not lowered. */
} Evaluation_Booleans;

QMB_CHECK_OFFSET(Evaluation_Booleans, No_Excitation, 9);
QMB_CHECK_OFFSET(Evaluation_Booleans, PIC_Bypass, 16);
QMB_CHECK_SIZE(Evaluation_Booleans, 18);

/* ==== The coded entry ============================================================================================= */

/* ==== The oscilloscope of the small testers ======================================================================= */

/* ==== Instruments on the accessory bus ============================================================================ */

/* ==== Instruments with a USB link of their own ==================================================================== */

/* ==== Vibrometer control ========================================================================================== */

#ifdef __cplusplus
}
#endif

#endif
