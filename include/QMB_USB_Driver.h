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

/**
 * The texts of an error code. There is one record: it lives until unload, and every Get_Driver_Error rewrites it and
 * returns its address. Listing, selection, bus and accessory functions leave their code in it too. To read that code
 * without overwriting it, keep the address from an earlier call and read Code through it; Get_Driver_Error(Code) then
 * gives its texts.
 */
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

/*
 * Times count 10 ns unless a field says otherwise. A number in brackets is the field's index when the record is read as
 * an array of 32-bit words; inside a nested record, one number for each place where that record occurs.
 */

/** A drive converter and the table words that feed it. */
typedef struct Tester_Converter {
    int32_t Full_Scale_mV;     /**< [3, 15, 27] Largest output; negative for an inverted drive. */
    int32_t DAC_Bits;          /**< [4, 16, 28] */
    int32_t DAC_Full_Scale_mV; /**< [5, 17, 29] The output at the DAC's largest code. */
    int32_t Min_Period;        /**< [6, 18, 30] Shortest time per point, in ns. */
    int32_t Max_Period;        /**< [7, 19, 31] Longest time per point, in us. */
    int32_t Reserved;
    int32_t Max_Table_Words;   /**< [9, 21, 33] */
    int32_t DAC_XOR;           /**< [10, 22, 34] Turns a signed code into offset binary. */
    int32_t Min_Table_Words;   /**< [11, 23, 35] */
    int32_t DAC_Mask;          /**< [12, 24, 36] The DAC field of a table word. */
    int32_t Control_Bits_Mask; /**< [13, 25, 37] The control bits above it. */
} Tester_Converter;

/** A measured channel. */
typedef struct Tester_ADC {
    int32_t Bits;          /**< [60, 66, 68, 70, 72] */
    int32_t Full_Scale_mV; /**< [61, 67, 69, 71, 73] The input at 2^(Bits - 1) counts. */
} Tester_ADC;

/** A DAC that feeds a current into the sense input to cancel the sample's drift. */
typedef struct Tester_Compensation_DAC {
    int32_t Bits;           /**< [148, 153] */
    int32_t Full_Scale_mV;  /**< [149, 154] */
    int32_t Resistance_Ohm; /**< [150, 155] Between the DAC and the input. */
    int32_t XOR;            /**< [151, 156] Turns a signed code into what the DAC takes. */
} Tester_Compensation_DAC;

/** What this model makes of one kind of internal amplifier; it replaces those words of the amplifier's ranges. */
typedef struct Tester_Amplifier_Limits {
    int32_t Monitor_Ratio;        /**< [158, 164, 170] Output per volt of the monitor input, x 1000. */
    int32_t Ramp_Rate;            /**< [159, 165, 171] */
    int32_t Rise_Time;            /**< [160, 166, 172] */
    int32_t Min_Pulse_Width;      /**< [161, 167, 173] */
    int32_t Bandwidth_Hz;         /**< [162, 168, 174] */
    int32_t Maximum_Frequency_Hz; /**< [163, 169, 175] */
} Tester_Amplifier_Limits;

/** Sense counts become charge counts by Numerator / Denominator. */
typedef struct Tester_Charge_Scale {
    int32_t Denominator; /**< [244, 246] */
    int32_t Numerator;   /**< [245, 247] */
} Tester_Charge_Scale;

/** What the tasks may ask of one of the sequencer's two clocks. */
typedef struct Tester_Clock_Limits {
    int32_t Min_Period;        /**< [288, 296] Shortest time per point; 0 when the model lacks this clock. */
    int32_t Max_Length_us;     /**< [289, 297] Longest hysteresis. */
    int32_t Min_Pulse_Width;   /**< [290, 298] Also the step in which pulse widths are made. */
    int32_t Max_Pulse_us;      /**< [291, 299] */
    int32_t Min_Leakage_Time;  /**< [292, 300] Of all points together. */
    int32_t Max_Leakage_us;    /**< [293, 301] */
    int32_t Min_Tickle_Period; /**< [294, 302] */
    int32_t Max_Tickle_us;     /**< [295, 303] */
} Tester_Clock_Limits;

/** How many records the converters' pipeline lags behind the table. */
typedef struct Tester_Read_Back_Lag {
    int32_t All_Channels; /**< [308, 311] */
    int32_t Sense_Extra;  /**< [309, 312] The sense channel lags this much more. */
} Tester_Read_Back_Lag;

/** The bounds of a delay or a soak. */
typedef struct Tester_Delay_Limits {
    int32_t Min;    /**< In 10 ns; for a delay that is given in the long unit, in 10 us. */
    int32_t Max_ms; /**< The word after it. */
} Tester_Delay_Limits;

/** Everything that distinguishes a tester model. */
typedef struct Tester_Capability_Record {
    int32_t Family;            /**< [0] */
    int32_t Device_Version;    /**< [1] The tester's bcdDevice. */
    uint8_t New_EEPROM_Layout; /**< [2] */
    uint8_t Reserved_2[3];
    Tester_Converter Drive;     /**< [3] As the measured tasks use it. */
    int32_t Output_Present;     /**< [14] */
    Tester_Converter Output;    /**< [15] As DC bias and waveform use it; the sense information record shows it. */
    int32_t Auxiliary_Present;  /**< [26] */
    Tester_Converter Auxiliary; /**< [27] */

    int32_t Repeating_Header_Mode; /**< [38] Header mode of a waveform whose table is rotated. */
    int32_t Task_Header_Mode;      /**< [39] Header mode of every other task. */
    int32_t Reserved_40[4];
    int32_t Integrator_Open_Bits;   /**< [44] Control bits of a table word during which charge is collected, */
    int32_t Integrator_Closed_Bits; /**< [45] and of one during which the integrator is held at zero. */
    int32_t Reserved_46;
    int32_t Skip_Bits;                     /**< [47] Control bits of a word whose record is not a point, */
    int32_t Sample_Bits;                   /**< [48] and of one whose record is. */
    int32_t Words_Per_Point;               /**< [49] */
    int32_t Trigger_Interval;              /**< [50] In table words. */
    int32_t Compensation_Trigger_Interval; /**< [51] */
    int32_t Pulse_Rest_Words;              /**< [52] Words that end a pulse's block. */
    int32_t Pulse_Strobe_Shift;            /**< [53] Words by which a pulse is sampled late. */
    int32_t Min_Pulse_Count;               /**< [54] Fewest words of a pulse, and the words of its ramp. */
    int32_t Reserved_55[3];
    int32_t Delayed_Low_Bits; /**< [58] Low bits of the drive that are sent one word late. */
    int32_t Charge_Factor;    /**< [59] Multiplies every charge; its sign is that of the sense path. */

    Tester_ADC Drive_Voltage_ADC; /**< [60] */
    int32_t Reserved_62[4];
    Tester_ADC Sense_ADC;             /**< [66] */
    Tester_ADC HV_Monitor_ADC;        /**< [68] */
    Tester_ADC Sensor_1_ADC;          /**< [70] */
    Tester_ADC Sensor_2_ADC;          /**< [72] */
    uint8_t Has_ADC_Scale;            /**< [74] The tester's memory holds an ADC scale, */
    uint8_t Has_ADC_Offsets;          /**< ADC offsets, */
    uint8_t Has_Drive_DAC_Correction; /**< a drive DAC correction. */
    uint8_t Reserved_74;
    int32_t ADC_Min_Period; /**< [75] In ns. */
    int32_t Reserved_76[2];
    int32_t ADC_Max_Period; /**< [78] In us. */
    int32_t Reserved_79;
    int32_t ADC_Max_Records;   /**< [80] */
    int32_t ADC_Channel_Count; /**< [81] */
    int32_t Reserved_82;
    int32_t Zero_Band;        /**< [83] Sense counts within which a sample at rest needs no compensation. */
    int32_t Over_Range_Limit; /**< [84] Sense counts. */
    int32_t Drift_Threshold;  /**< [85] Sense counts of drift from which the compensation is trimmed. */
    int32_t Reserved_86[10];

    /* What the sequencer adds to a delay by itself. */
    int32_t Hysteresis_Delay_Overhead; /**< [96] Also of the output and compensation tasks. */
    int32_t Next_Pulse_Overhead;       /**< [97] Between two pulses. */
    int32_t Leakage_Soak_Overhead;     /**< [98] */
    int32_t First_Segment_Overhead;    /**< [99] Before the first pulse, and before the delay of a C/V step. */
    int32_t CV_Soak_Overhead;          /**< [100] */
    int32_t Family_Setup_Value;        /**< [101] Handed back in every request. */
    int32_t Reserved_102[12];
    int32_t Sync_Output_Bit; /**< [114] Of a table word. */
    int32_t Reserved_115[5];

    int32_t Compensation_DAC_2_Defaults[13]; /**< [120] By amplification level. */
    int32_t Compensation_DAC_1_Defaults[13]; /**< [133] */
    int32_t Reserved_146[2];
    Tester_Compensation_DAC Compensation_DAC_1; /**< [148] The fine one. */
    uint8_t Has_Compensation_DAC_2;             /**< [152] */
    uint8_t Reserved_152[3];
    Tester_Compensation_DAC Compensation_DAC_2; /**< [153] The coarse one. */
    int32_t Reserved_157;

    Tester_Amplifier_Limits Amplifier_100V;      /**< [158] */
    Tester_Amplifier_Limits Amplifier_200V;      /**< [164] */
    Tester_Amplifier_Limits Amplifier_100V_Fast; /**< [170] */
    int32_t Reserved_176;

    int32_t CV_Hold_Time;               /**< [177] Rest between the two tickles of a C/V point. */
    int32_t Range_Reference;            /**< [178] Ohms of feedback at which a low-resistance range has gain 1. */
    int32_t Compensation_Stop_Time;     /**< [179] The compensation loop ends with the cycle that lasts this long. */
    int32_t Max_Compensation_Length_us; /**< [180] */
    int32_t Max_Task_Length;            /**< [181] In us. */
    int32_t Max_Measured_Pulse_us;      /**< [182] */
    int32_t Ramp_Offset_Points;         /**< [183] Points averaged for a ramp offset. */
    int32_t Reserved_184;
    int32_t Reference_Scale;    /**< [185] Counts per pF of the sense elements. */
    int32_t Sense_Elements[11]; /**< [186] The integrator's capacitors, in 1 / Reference_Scale pF. */
    uint8_t Has_CSense_Offsets; /**< [197] The tester's memory holds corrections of the sense elements. */
    uint8_t Reserved_197[3];

    /* The built-in samples; 0 for one that the model lacks. */
    int32_t Reference_Resistor;        /**< [198] In ohms. */
    int32_t Cref_Base;                 /**< [199] In fF; the tester's memory holds the rest. 1: nothing to read. */
    int32_t Reference_Ferroelectric_A; /**< [200] */
    int32_t Reference_Ferroelectric_B; /**< [201] */
    int32_t Description_Flags;         /**< [202] Only shown in the description record. */
    int32_t Reserved_203[34];

    int32_t Max_Amplification_Attempts; /**< [237] */
    int32_t Max_Compensation_Attempts;  /**< [238] */
    int32_t Fast_Mode_Threshold;        /**< [239] A run below this length is short, or fast. */
    int32_t Fast_Pulse_Threshold;       /**< [240] The same for a pulse's width. */
    int32_t Reserved_241;
    int32_t Short_Run_Constant;                 /**< [242] The sequencer constant of a short run, */
    int32_t Normal_Run_Constant;                /**< [243] and of any other. */
    Tester_Charge_Scale Short_Run_Charge_Scale; /**< [244] */
    Tester_Charge_Scale Normal_Charge_Scale;    /**< [246] */
    int32_t Reserved_248;
    int32_t Amplification_Gain_Table[11]; /**< [249] By level; 0 for a level that is absent. */
    int32_t Reserved_260[2];
    int32_t Max_Amplification_Level; /**< [262] Highest level with the tester's own drive or internal amplifier. */
    int32_t Min_Amplification_Level; /**< [263] */
    int32_t Top_Amplification_Level; /**< [264] Highest level at all; auto-amplification goes up to it. */
    int32_t Range_Values[13];        /**< [265] By level: the time that the drive needs per volt. */
    int32_t Min_Tickle_Voltage;      /**< [278] Reported with the refusal of a tickle of 0. */

    int32_t Fast_Clock_Threshold; /**< [279] Runs below its magnitude take the fast clock. */
    int32_t Longest_Fast_Pulse;   /**< [280] Pulses and tickles up to it take the fast clock. */
    int32_t Reserved_281;
    int32_t Timebase_Unit_A;         /**< [282] Of the fast clock; 0 when there is none. */
    int32_t Timebase_Unit_B;         /**< [283] Of the slow clock; 0 when there is none. */
    int32_t Compensation_Start_Time; /**< [284] Length of the compensation loop's first cycle. */
    int32_t Fast_Clock_Points;       /**< [285] Most points of a fast compensation run; the clock record shows it. */
    int32_t Slow_Clock_Points;       /**< [286] Most points of any run with the slow clock. */
    int32_t Max_Points;              /**< [287] Most points of a hysteresis with the fast clock, and of Set_Points. */
    Tester_Clock_Limits Fast_Clock;  /**< [288] */
    Tester_Clock_Limits Slow_Clock;  /**< [296] */
    uint8_t Fast_Clock_Second_Wait;  /**< [304] The pipeline must be waited for after a run with the fast clock. */
    uint8_t Reserved_304[3];
    int32_t Segment_Option_Pass1;   /**< [305] Option byte, and gap words, of a segment with the fast clock. */
    uint8_t Slow_Clock_Second_Wait; /**< [306] */
    uint8_t Reserved_306[3];
    int32_t Segment_Option_Pass0;        /**< [307] The same with the slow clock. */
    Tester_Read_Back_Lag Fast_Clock_Lag; /**< [308] */
    int32_t Reserved_310;
    Tester_Read_Back_Lag Slow_Clock_Lag; /**< [311] */
    int32_t Fast_Clock_Repeats;          /**< [313] Stream entries per table word. */
    int32_t Slow_Clock_Repeats;          /**< [314] */
    int32_t Fast_Clock_Count_Base;       /**< [315] Added to the counts of the stream's segment table. */
    int32_t Slow_Clock_Count_Base;       /**< [316] */
    int32_t Fast_Clock_Pulse_Words;      /**< [317] Most words of a pulse's two levels together. */
    int32_t Slow_Clock_Pulse_Words;      /**< [318] */

    Tester_Delay_Limits Hysteresis_Delay;      /**< [319] */
    Tester_Delay_Limits Pulse_Delay;           /**< [321] */
    Tester_Delay_Limits Hysteresis_Long_Delay; /**< [323] */
    Tester_Delay_Limits Pulse_Long_Delay;      /**< [325] */
    Tester_Delay_Limits Leakage_Soak;          /**< [327] */
    Tester_Delay_Limits Leakage_Long_Soak;     /**< [329] */
    Tester_Delay_Limits CV_Delay;              /**< [331] */
    Tester_Delay_Limits CV_Soak;               /**< [333] */
    int32_t Reserved_335[2];
    int32_t Min_Waveform_Cycle; /**< [337] */
    int32_t Reserved_338[5];
    int32_t Sequencer_Time_Divisor; /**< [343] The tick of the sequencer's delays. */
    int32_t Reserved_344;
    int32_t Multipass_Sample_Delay; /**< [345] In words, on top of Fast_Clock_Lag.All_Channels. */
    int32_t Gain_Scale;             /**< [346] The unit of the gain table; see QMB_UNITY_GAIN. */
    int32_t Reserved_347[18];
} Tester_Capability_Record;

QMB_CHECK_OFFSET(Tester_Capability_Record, Drive, 4 * 3);
QMB_CHECK_OFFSET(Tester_Capability_Record, Output, 4 * 15);
QMB_CHECK_OFFSET(Tester_Capability_Record, Auxiliary, 4 * 27);
QMB_CHECK_OFFSET(Tester_Capability_Record, Task_Header_Mode, 4 * 39);
QMB_CHECK_OFFSET(Tester_Capability_Record, Skip_Bits, 4 * 47);
QMB_CHECK_OFFSET(Tester_Capability_Record, Drive_Voltage_ADC, 4 * 60);
QMB_CHECK_OFFSET(Tester_Capability_Record, Sense_ADC, 4 * 66);
QMB_CHECK_OFFSET(Tester_Capability_Record, Has_ADC_Scale, 4 * 74);
QMB_CHECK_OFFSET(Tester_Capability_Record, Over_Range_Limit, 4 * 84);
QMB_CHECK_OFFSET(Tester_Capability_Record, Family_Setup_Value, 4 * 101);
QMB_CHECK_OFFSET(Tester_Capability_Record, Sync_Output_Bit, 4 * 114);
QMB_CHECK_OFFSET(Tester_Capability_Record, Compensation_DAC_2_Defaults, 4 * 120);
QMB_CHECK_OFFSET(Tester_Capability_Record, Compensation_DAC_1, 4 * 148);
QMB_CHECK_OFFSET(Tester_Capability_Record, Amplifier_100V, 4 * 158);
QMB_CHECK_OFFSET(Tester_Capability_Record, Max_Task_Length, 4 * 181);
QMB_CHECK_OFFSET(Tester_Capability_Record, Sense_Elements, 4 * 186);
QMB_CHECK_OFFSET(Tester_Capability_Record, Cref_Base, 4 * 199);
QMB_CHECK_OFFSET(Tester_Capability_Record, Fast_Mode_Threshold, 4 * 239);
QMB_CHECK_OFFSET(Tester_Capability_Record, Amplification_Gain_Table, 4 * 249);
QMB_CHECK_OFFSET(Tester_Capability_Record, Range_Values, 4 * 265);
QMB_CHECK_OFFSET(Tester_Capability_Record, Timebase_Unit_A, 4 * 282);
QMB_CHECK_OFFSET(Tester_Capability_Record, Fast_Clock, 4 * 288);
QMB_CHECK_OFFSET(Tester_Capability_Record, Segment_Option_Pass1, 4 * 305);
QMB_CHECK_OFFSET(Tester_Capability_Record, Hysteresis_Delay, 4 * 319);
QMB_CHECK_OFFSET(Tester_Capability_Record, Min_Waveform_Cycle, 4 * 337);
QMB_CHECK_OFFSET(Tester_Capability_Record, Sequencer_Time_Divisor, 4 * 343);
QMB_CHECK_SIZE(Tester_Capability_Record, 1460);

/** A model's limits in the host's own units. The library reads only the three that describe the tester's drive. */
typedef struct Tester_Timing_Record {
    int32_t Max_Drive_mV;      /**< [0] */
    int32_t Drive_Step_mV;     /**< [1] */
    int32_t Max_Amplified_mV;  /**< [2] With the internal amplifier. */
    int32_t Amplified_Step_mV; /**< [3] */
    int32_t Host_Limits_4[5];
    int32_t Rise_Time; /**< [9] Of the drive, to full scale. */
    int32_t Host_Limits_10[5];
    int32_t Min_Pulse_Width; /**< [15] */
    int32_t Bandwidth_Hz;    /**< [16] */
    int32_t Host_Limits_17[6];
} Tester_Timing_Record;

QMB_CHECK_OFFSET(Tester_Timing_Record, Rise_Time, 4 * 9);
QMB_CHECK_OFFSET(Tester_Timing_Record, Min_Pulse_Width, 4 * 15);
QMB_CHECK_SIZE(Tester_Timing_Record, 92);

/**
 * The selected tester's record, for its version and the waveform mode of the last measurement. Without a tester, or
 * for an unknown one, that of family 101. Valid until the next Assign_Tester_Index.
 */
Tester_Capability_Record* QMB_CALL What_Is_Tester_USD(void);

/* ==== Finding and selecting a tester ============================================================================== */

enum { QMB_MAX_TESTERS = 20, QMB_TEXT_SIZE = 32 };

typedef struct Tester_List_Entry {
    int32_t Name_Length;                    /**< 0 to 31 characters. */
    char* Name;                             /**< QMB_TEXT_SIZE bytes; the name is terminated. */
    Tester_Timing_Record* Timing;           /**< Receives a copy of the model's record. */
    Tester_Capability_Record* Capabilities; /**< Likewise. */
} Tester_List_Entry;

QMB_CHECK_OFFSET_32(Tester_List_Entry, Name, 4);
QMB_CHECK_OFFSET_32(Tester_List_Entry, Timing, 8);
QMB_CHECK_OFFSET_32(Tester_List_Entry, Capabilities, 12);

typedef struct Tester_List {
    int32_t Count; /**< Out: the number of usable testers. */
    /**
     * The host's own entries and buffers, with room for every usable tester. If it is null the library allocates
     * them for QMB_MAX_TESTERS, once: they are never freed, so pass the same list to later calls.
     */
    Tester_List_Entry* Entries;
} Tester_List;

QMB_CHECK_OFFSET_32(Tester_List, Entries, 4);

/** The number of testers plugged in, usable or not. */
int32_t QMB_CALL How_Many_Testers_Are_There(void);
/**
 * Loads every tester's firmware from c:\kv_usb\, which takes six seconds or more, and lists those that took it. A
 * tester's place in the list is its position. One that stays unusable gives a message box and error 48 in the error
 * record. False only for a null list or when memory runs out.
 */
bool QMB_CALL Get_Total_Tester_List(Tester_List* list);
/**
 * Selects the tester on which all later calls work, and brings it and its accessories to a known state. It clears the
 * Evaluation_Booleans. With measure_ramp_offsets nonzero it also measures the drive's offset at every amplification
 * level, under the stop window. A position that is not in the list does nothing.
 */
void QMB_CALL Assign_Tester_Index(int32_t position, uint8_t measure_ramp_offsets);
/** The position of the selected tester. */
int32_t QMB_CALL Get_Tester_Index(void);
/** Whether the selected tester is usable and answers. True without asking it while an output runs. */
bool QMB_CALL Are_You_There_Little_External_Tester(void);
/** The USB product ID of the selected tester; 0 when there is none. */
int32_t QMB_CALL What_Is_Tester_ID(void);
/** 54500 for version 5.45. */
int32_t QMB_CALL Get_HW_Driver_Version(void);
/** Family 133 only: whether the sensor tester reports its link as good. */
bool QMB_CALL Get_USB_Status(void);
/** Does nothing and returns 0. */
int32_t QMB_CALL Serial_Number_By_Index(void);
/** A start-up without a list: loads the firmware. True when the only tester present is of family 110 or 120. */
bool QMB_CALL Initialize_LRN_USB_Interface(void);
/** Likewise, and turns to the first tester of family 120 or 133, or else the last one. Always true. Neither start-up
 *  chooses the family again: until a tester is selected, the routines of the family selected before drive the one
 *  turned to. Where they count its clock, switch its signal path or read its status otherwise than its own family's
 *  (80 and 120, 100 and 101), it is refused every measurement and the single point with error 48, an output unless
 *  both families time it alike, and a waveform's going on unless both families are told it alike; families 110 and
 *  120, 45 and 46, 50 and 51, and 101 to 103 measure each other's testers. A record of the memory that the tester
 *  selected before reaches in another way than the one turned to, of either family, gives 52, with nothing sent. */
bool QMB_CALL Initialize_QMB_Gizmot_USB_Interface(void);
/** Makes the tester at a position reflash itself, which takes four seconds. */
void QMB_CALL Flash_Tester_By_Index(int32_t position);

/* ==== The tester's memory ========================================================================================= */

/*
 * All but Set_Tester_Name work on the selected tester. They return 0, or 52 when the memory could not be reached or
 * an argument was refused. A text is read as at most 31 characters and a zero, and written as all its 32 bytes.
 */

/** `guard` must be the value that the library was built with (QMB_HARDWARE_ID_GUARD). */
int32_t QMB_CALL Read_Tester_Hardware_ID(char text[QMB_TEXT_SIZE], int32_t guard);
int32_t QMB_CALL Write_Tester_Hardware_ID(const char text[QMB_TEXT_SIZE], int32_t guard);
int32_t QMB_CALL Read_Tester_Customer_ID(char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Write_Tester_Customer_ID(const char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Read_Tester_Serial_Number(char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Write_Tester_Serial_Number(const char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Read_Tester_Interface_Board_Number(char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Write_Tester_Interface_Board_Number(const char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Read_Tester_USB_Board_Number(char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Write_Tester_USB_Board_Number(const char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Read_Tester_General_Information(char text[QMB_TEXT_SIZE]);
int32_t QMB_CALL Write_Tester_General_Information(const char text[QMB_TEXT_SIZE]);
/** Names the tester at a position with 1 to 31 characters. Families 45 and 46 cannot be named. */
int32_t QMB_CALL Set_Tester_Name(int32_t position, int32_t length, const char* name);

/*
 * A calibration record that the model does not use reads as its defaults: scales 1, offsets 0, correction 1, 1, 0.
 * Except for the CSense offsets, what is written takes effect at the next recall or selection.
 */

/** Drive voltage, two spare, sense, fast sense, HV monitor, sensor 1, sensor 2, and the divisor of them all. */
int32_t QMB_CALL Read_Tester_ADC_Scale(int32_t values[9]);
int32_t QMB_CALL Write_Tester_ADC_Scale(const int32_t values[9]);
/** In ADC counts, for the same eight channels. */
int32_t QMB_CALL Read_Tester_ADC_Offsets(int32_t values[8]);
int32_t QMB_CALL Write_Tester_ADC_Offsets(const int32_t values[8]);
/** Numerator and denominator of the drive's gain, and its offset in drive codes. */
int32_t QMB_CALL Read_Tester_Drive_Dac_Correction(int32_t values[3]);
int32_t QMB_CALL Write_Tester_Drive_Dac_Correction(const int32_t values[3]);
/** In fF: four for the sense elements of the normal mode, three for the fast mode. */
int32_t QMB_CALL Read_Tester_CSense_Offsets(int32_t values[7]);
int32_t QMB_CALL Write_Tester_CSense_Offsets(const int32_t values[7]);
/** The built-in reference capacitor's value in fF; 0 when the tester has none or its memory cannot be read. */
int32_t QMB_CALL Retrieve_Cref(void);
/** Takes the calibration from the tester's memory into use, as every selection does. Until a recall has read every
 *  record that the tester uses, each measurement and output is refused with 52. */
void QMB_CALL Recall_Calibration_Values_from_EEPROM(void);

/* ==== The accessory bus and the amplifiers ======================================================================== */

/* Bus addresses have eight bits: the 7-bit address shifted left. A failed transfer leaves 52 or 53 in the error record.
 */

/** Sets word i of 128 to 1 when address 2i answers, else to 0. Returns the last word. All 0 without a bus. */
uint32_t QMB_CALL Scan_I2C_Bus(uint32_t* answered);
/** Copies the name of what belongs at an address, or "Unknown", into 16 bytes. Returns 0, or 22 for a null pointer. */
int32_t QMB_CALL Get_I2C_Accessory_Description(uint32_t address, char* description);

/** Sets a channel (0 to 7; 4 has no DAC) of the magnetic-field board. 1 on success. Beyond 10.036 V: error 24. */
uint32_t QMB_CALL Set_Voltage_on_I2C_DAC(double volts, uint32_t channel);
/** Reads a channel of that board back. On failure *volts is 0. */
bool QMB_CALL Read_Voltage_on_I2C_DAC(double* volts, uint32_t channel);
/** Closes (nonzero) or opens a channel's relay. */
bool QMB_CALL Set_I2C_DAC_Relay(uint8_t on, uint32_t channel);
/** 1 when the relay is closed; 0 when it is open or cannot be read. */
uint32_t QMB_CALL Get_I2C_DAC_Relay(uint32_t channel);

/**
 * Selects the range of the external 200 V amplifier: 10, 50, 100 or 200 (volts), or 0 for none. 1 on success.
 * When the amplifier is there but cannot be switched, the earlier range stays in force.
 */
uint8_t QMB_CALL Set_External_200_V_Gain(int32_t gain);

/** Reads the digital inputs of a VSTIK tester; 0 when the transfer fails. Always returns 0. */
uint32_t QMB_CALL VSTIK_Read_From_DIO(uint32_t* inputs);
/** Writes one of its two digital registers, 0x2B or 0x2C. 1 on success. */
uint32_t QMB_CALL VSTIK_Write_To_DIO(uint32_t request, uint32_t value);

enum { Max_Amplifier_Ranges = 8 };

/** The drive ranges of the selected tester. Slot 0 is its own drive; the internal amplifier's ranges follow. */
typedef struct Amplifier_Ranges {
    uint32_t Range_Count;
    /** 0 none, 255 unrecognised, 7 an older amplifier, 10 or 12 one with an expander, 0xAxxxxxxx with a controller. */
    uint32_t Amplifier_ID;
    int32_t Voltage_Limit[Max_Amplifier_Ranges]; /**< mV. */
    int32_t Current_Limit[Max_Amplifier_Ranges];
    int32_t Slew_Rate[Max_Amplifier_Ranges]; /**< V/s. */
    int32_t Gain[Max_Amplifier_Ranges];      /**< In thousandths; negative for an inverting amplifier. */
    int32_t Offset[Max_Amplifier_Ranges];
    int32_t Monitor_Ratio[Max_Amplifier_Ranges];
    int32_t Monitor_Offset[Max_Amplifier_Ranges];
    int32_t Rise_Time[Max_Amplifier_Ranges];              /**< In the units of the timing record, */
    int32_t Fall_Time[Max_Amplifier_Ranges];              /**< likewise. */
    int32_t Large_Signal_Bandwidth[Max_Amplifier_Ranges]; /**< Hz. */
    int32_t Small_Signal_Bandwidth[Max_Amplifier_Ranges]; /**< Hz. */
    char Name[16];
    char Part_Number[16];
    int32_t Reserved[Max_Amplifier_Ranges]; /**< Always 0. */
} Amplifier_Ranges;

QMB_CHECK_OFFSET(Amplifier_Ranges, Voltage_Limit, 8);
QMB_CHECK_OFFSET(Amplifier_Ranges, Gain, 104);
QMB_CHECK_OFFSET(Amplifier_Ranges, Rise_Time, 232);
QMB_CHECK_OFFSET(Amplifier_Ranges, Name, 360);
QMB_CHECK_OFFSET(Amplifier_Ranges, Reserved, 392);
QMB_CHECK_SIZE(Amplifier_Ranges, 424);

/** One slot of Amplifier_Ranges. */
typedef struct Amplifier_Range {
    int32_t Voltage_Limit;
    int32_t Current_Limit;
    int32_t Slew_Rate;
    int32_t Gain;
    int32_t Offset;
    int32_t Monitor_Ratio;
    int32_t Monitor_Offset;
    int32_t Rise_Time;
    int32_t Fall_Time;
    int32_t Large_Signal_Bandwidth;
    int32_t Small_Signal_Bandwidth;
} Amplifier_Range;

/** The internal amplifier with its highest range. */
typedef struct Internal_HVA_Record {
    uint32_t Amplifier_ID;
    Amplifier_Range Range;
    char Name[16];
    char Part_Number[16];
} Internal_HVA_Record;

QMB_CHECK_OFFSET(Internal_HVA_Record, Name, 48);
QMB_CHECK_SIZE(Internal_HVA_Record, 80);

/** The library's own table. It lives until unload, and every tester selection rewrites it. */
Amplifier_Ranges* QMB_CALL Read_Tester_Internal_Amp_Parameters(void);
/** Returns 0, or 22 for a null pointer. */
int32_t QMB_CALL Read_Tester_Internal_HVA_Parameters(Internal_HVA_Record* record);
/**
 * Switches to a slot of the table, which takes up to two seconds. Returns 0, 91 for a slot outside the table, or 95
 * when the amplifier did not switch: no range is selected then, and an open interlock leaves 56 in the error record.
 */
uint32_t QMB_CALL Set_Internal_Amp_Level(int32_t range_index);
/**
 * The class of the amplifier in the table: 1 up to 100 V, 2 200 V, 3 500 V. Returns 1, or 0 (and class 0) when it has
 * none of these, as the older amplifiers of ID 7 have not. It asks nothing of the tester.
 */
uint32_t QMB_CALL Read_Tester_Internal_Amplifier_Index(uint32_t* voltage_class);
/** Families 45 and 46: notes in the tester's memory that its amplifier is of class 2, or else 1. Returns 0 or 52. */
uint32_t QMB_CALL Write_Tester_Internal_Amplifier_Index(uint32_t voltage_class);
/** Returns to range 0 and fills the table with the factory values of the amplifier. Always returns 1. */
uint32_t QMB_CALL Load_Tester_Internal_HVA_Defaults(void);
/**
 * Stores the table in the amplifier's controller and identifies the amplifier afresh. False, with nothing written,
 * unless a controller was identified and its ranges were read or defaulted.
 */
bool QMB_CALL Write_Tester_Internal_HVA_Parameters(void);

/** Writes the factory record of a board code into the attached board. Returns 0, 89 for an unknown code, 80 on a
 *  tester whose interface reaches no board's memory, or 52. */
uint32_t QMB_CALL Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(uint32_t board_code);
/** Does nothing and returns 0. */
uint32_t QMB_CALL Test_HVI_Parallel_Port(void);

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

QMB_CHECK_OFFSET(Tester_Request_Block, Amplification_Level, 4);
QMB_CHECK_OFFSET(Tester_Request_Block, Auto_Amplification, 12);
QMB_CHECK_OFFSET(Tester_Request_Block, Skip_Reference_Subtraction, 20);
QMB_CHECK_OFFSET(Tester_Request_Block, Compensation_Attempt_Count, 28);
QMB_CHECK_OFFSET(Tester_Request_Block, Error_Code, 32);
QMB_CHECK_OFFSET(Tester_Request_Block, Internal_Reference_1, 36);
QMB_CHECK_OFFSET(Tester_Request_Block, Drive_Switch, 52);
QMB_CHECK_OFFSET(Tester_Request_Block, Voltage_Scale, 60);
QMB_CHECK_OFFSET(Tester_Request_Block, Amplifier_Mode, 68);
QMB_CHECK_OFFSET(Tester_Request_Block, Waveform_Continue, 80);
QMB_CHECK_OFFSET(Tester_Request_Block, Header_Tag, 84);
QMB_CHECK_OFFSET(Tester_Request_Block, Range_Value, 96);
QMB_CHECK_OFFSET(Tester_Request_Block, Reference_Scale, 112);
QMB_CHECK_OFFSET(Tester_Request_Block, Use_LCR_Meter, 124);
QMB_CHECK_OFFSET(Tester_Request_Block, Measurement_Pass_Only, 140);
QMB_CHECK_OFFSET(Tester_Request_Block, Sync_Stop_Point, 152);
QMB_CHECK_OFFSET(Tester_Request_Block, Task_Code, 164);
QMB_CHECK_SIZE(Tester_Request_Block, 168);

/** One measured point. The inputs are calibrated ADC counts. */
typedef struct Result_Record {
    int32_t Time;          /**< In 10 ns, modulo 2^32 (which is 42.9 s). Each task says from when. */
    int32_t Drive_Voltage; /**< The drive as the tester read it back. */
    int32_t Charge;        /**< The sense input. */
    int32_t HV_Monitor;    /**< The amplifier's monitor input. */
    int32_t Sensor_1;      /**< The first auxiliary input. */
    int32_t Sensor_2;      /**< The second auxiliary input. */
} Result_Record;

QMB_CHECK_SIZE(Result_Record, 24);

/*
 * A measurement writes its results over its own parameters, right behind the Tester_Request_Block, so a request
 * serves for one call only. The library cannot tell how large the block is. Allocate it like this:
 *
 *     Hysteresis_Request* request = calloc(1, QMB_REQUEST_BYTES(Hysteresis_Request, points));
 *     ... fill it in, run it, look at request->Common.Error_Code ...
 *     const Result_Record* results = QMB_RESULTS(request);
 *
 * A request that is refused before the sample is driven gets no results; after a failure every Charge that was not
 * measured is 0. Error_Code is also 7 when the drive could not be put to rest at the end, and 49 when the amplifier's
 * route could not be opened: the sample may then be live.
 *
 * Reserved words should be 0. Times count 10 ns unless stated. A voltage v gives the drive code v x Voltage_Scale /
 * unit, where the unit is (2^bits - 1) x the DAC's full scale / the drive's full scale: with Voltage_Scale = 2^bits -
 * 1, the drive's full scale is 2^(bits - 1). Bits and full scale are the Level of the Drive_Info_Record for the
 * measurements, and the Level of the Sense_Info_Record for the DC bias and the waveform; the full scale keeps its sign.
 * For example, a Level of 16 bits and 10000 mV takes Voltage_Scale = 65535, and 2.5 V is then 2.5 / 10 x 32768 =
 * 8192. Another Voltage_Scale multiplies every voltage by Voltage_Scale / (2^bits - 1), and 0 drives 0 V whatever the
 * request asks. The host sets it for every task but the pulse.
 */

/** Enough bytes for a request of that type, its list of voltages included, and for that many results. */
#define QMB_REQUEST_BYTES(request_type, result_count) (sizeof(request_type) + (result_count) * sizeof(Result_Record))
/** The results of a request that has run. */
#define QMB_RESULTS(request) ((Result_Record*)((Tester_Request_Block*)(request) + 1))

/**
 * Hysteresis: drives one voltage per point and gives one result per point, whose Charge is the measurement pass less
 * a reference pass without drive, and whose Time counts from the first point. Task_Code 220 asks for the impedance
 * variant.
 *
 * The multi-pass hysteresis takes the same request for periods shorter than the tester can sample. It always
 * compensates, always checks Delay_Period, and has neither an integrator open point nor a sync window.
 */
typedef struct Hysteresis_Request {
    Tester_Request_Block Common;
    int32_t Delay_Long_Unit; /**< Nonzero: Delay_Period counts milliseconds. */
    int32_t Reserved_172;
    int32_t Delay_Enabled; /**< 1: the voltages are played once unmeasured, to preset the sample, before the delay. */
    int32_t Delay_Period;  /**< The rest before the measured points. */
    int32_t Point_Count;   /**< At least 5. */
    int32_t Period_Per_Point;
    int32_t Reserved_192;
    int32_t Point_Voltages[1]; /**< Point_Count of them. */
} Hysteresis_Request;

QMB_CHECK_OFFSET(Hysteresis_Request, Delay_Long_Unit, 168);
QMB_CHECK_OFFSET(Hysteresis_Request, Delay_Enabled, 176);
QMB_CHECK_OFFSET(Hysteresis_Request, Delay_Period, 180);
QMB_CHECK_OFFSET(Hysteresis_Request, Point_Count, 184);
QMB_CHECK_OFFSET(Hysteresis_Request, Period_Per_Point, 188);
QMB_CHECK_OFFSET(Hysteresis_Request, Point_Voltages, 196);

/** One pulse: from the start level to the pulse level and on to the end level, each of the two held for the width. */
typedef struct Pulse_Descriptor {
    int32_t Pulse_Level;
    int32_t Pulse_Start_Level;
    int32_t Pulse_End_Level;
    int32_t Pulse_Delay; /**< Spent at the start level. */
    int32_t Pulse_Width;
    int32_t Pulse_Measure;         /**< Nonzero: the pulse's charge is wanted, and decides the amplification level. */
    int32_t Pulse_Delay_Long_Unit; /**< Nonzero: Pulse_Delay counts milliseconds. */
} Pulse_Descriptor;

QMB_CHECK_OFFSET(Pulse_Descriptor, Pulse_Delay, 12);
QMB_CHECK_OFFSET(Pulse_Descriptor, Pulse_Width, 16);
QMB_CHECK_OFFSET(Pulse_Descriptor, Pulse_Delay_Long_Unit, 24);
QMB_CHECK_SIZE(Pulse_Descriptor, 28);

#define QMB_MAX_PULSES 5

/**
 * Pulses: two results per pulse, taken at the end of its pulse level and of its end level. The first one's Time is 0;
 * the second one's is Pulse_Delay + 2 x the width that the clock could make, Pulse_Delay as given (so with
 * Pulse_Delay_Long_Unit it adds milliseconds to 10 ns): the length of the whole pulse from the start of its delay, not
 * how far apart the two results were taken, which is about one width. The task sets Voltage_Scale to 2^bits - 1
 * itself. A Pulse_Count below 1 is refused with 44.
 */
typedef struct Pulse_Request {
    Tester_Request_Block Common;
    int32_t Pulse_Count; /**< 1 to QMB_MAX_PULSES. */
    int32_t Reserved_172[3];
    Pulse_Descriptor Pulses[QMB_MAX_PULSES];
} Pulse_Request;

QMB_CHECK_OFFSET(Pulse_Request, Pulse_Count, 168);
QMB_CHECK_OFFSET(Pulse_Request, Pulses, 184);

/**
 * Leakage: soaks the sample at one voltage, then gives one result per point while the voltage stays. Time counts from
 * the first point. Charge gathers: each holds all that has flowed since the integrator opened, at the start of the
 * lead-in, about 7 + Trigger_Interval word periods (Measurement_Time / Words_Per_Point each) before the first point; so
 * the current is the slope between two points, (Charge[k] - Charge[k - 1]) / (Time[k] - Time[k - 1]). The lead-in is
 * the end of the soak. A soak no longer than 7 word periods and Leakage_Soak_Overhead is the lead-in alone, and the
 * first Charge holds the charging of the sample's capacitance; a longer soak holds the voltage first with the
 * integrator closed, and no Charge holds it. A Leakage_Point_Count below 1 is refused with 44.
 */
typedef struct Leakage_Request {
    Tester_Request_Block Common;
    int32_t Keep_Integrator; /**< Families 80 and 90, nonzero: levels 0 and 1 integrate behind any amplifier. */
    int32_t Soak_Long_Unit;  /**< Nonzero: Soak_Period counts milliseconds. */
    int32_t Leakage_Point_Count;
    int32_t Soak_Period;
    int32_t Measurement_Time; /**< Per point. */
    int32_t Leakage_Voltage;
} Leakage_Request;

QMB_CHECK_OFFSET(Leakage_Request, Soak_Long_Unit, 172);
QMB_CHECK_OFFSET(Leakage_Request, Leakage_Point_Count, 176);
QMB_CHECK_OFFSET(Leakage_Request, Soak_Period, 180);
QMB_CHECK_OFFSET(Leakage_Request, Measurement_Time, 184);
QMB_CHECK_OFFSET(Leakage_Request, Leakage_Voltage, 188);

typedef struct CV_Bias_Step {
    int32_t Bias_Start_Level; /**< Held for CV_Delay, */
    int32_t Bias_Level;       /**< then this one for CV_Soak_Period and while the step is measured. */
} CV_Bias_Step;

/**
 * C/V: one result per bias step. Its Charge is the mean answer to a small tickle on top of the bias, and its Time the
 * tickle period that the clock could give.
 */
typedef struct CV_Request {
    Tester_Request_Block Common;
    int32_t Reserved_168[2];
    int32_t CV_Delay;
    int32_t CV_Soak_Period;
    int32_t CV_Points_Per_Step; /**< Tickles averaged at each bias. */
    int32_t Tickle_Voltage;     /**< In drive codes; not 0. */
    int32_t Tickle_Period;
    int32_t Bias_Step_Count;
    int32_t Reserved_200[5];
    CV_Bias_Step Bias_Steps[1]; /**< Bias_Step_Count of them. */
} CV_Request;

QMB_CHECK_OFFSET(CV_Request, CV_Delay, 176);
QMB_CHECK_OFFSET(CV_Request, CV_Soak_Period, 180);
QMB_CHECK_OFFSET(CV_Request, CV_Points_Per_Step, 184);
QMB_CHECK_OFFSET(CV_Request, Tickle_Voltage, 188);
QMB_CHECK_OFFSET(CV_Request, Tickle_Period, 192);
QMB_CHECK_OFFSET(CV_Request, Bias_Step_Count, 196);
QMB_CHECK_OFFSET(CV_Request, Bias_Steps, 220);
QMB_CHECK_SIZE(CV_Bias_Step, 8);

/* ==== Outputs that run until they are cancelled =================================================================== */

/*
 * These tasks return as soon as the tester plays the output. It stays on, with any amplifier live, until it is
 * cancelled or the library is unloaded. A refused request leaves a running output playing, though with the amplifiers
 * idled if it was they that refused. A failed transfer ends the output.
 */

/** A steady level, in the units of the Sense_Info_Record. Voltage_Offset is not added to it. */
typedef struct DC_Bias_Request {
    Tester_Request_Block Common;
    int32_t Single_Point_Restart; /**< Read_One_Point, 1: start the output afresh before the first reading. Cleared. */
    int32_t Reserved_172;
    int32_t DC_Level;
} DC_Bias_Request;

QMB_CHECK_OFFSET(DC_Bias_Request, Single_Point_Restart, 168);
QMB_CHECK_OFFSET(DC_Bias_Request, DC_Level, 176);
QMB_CHECK_SIZE(DC_Bias_Request, 180);

/** A cycle of voltages, repeated, in the units of the Sense_Info_Record. */
typedef struct Waveform_Request {
    Tester_Request_Block Common;
    int32_t Waveform_Mode_Switch;      /**< 0: the tester's repeating mode, which is sent the first point last. */
    int32_t Continuous_Output;         /**< Nonzero: the coded entry lets the next waveform replace this one. */
    int32_t Waveform_Point_Period;     /**< In 10 ns; 0 is written back as 1. */
    int32_t Waveform_Points_Per_Cycle; /**< 1 to the model's Output.Max_Table_Words. */
    int32_t Waveform_Voltages[1];      /**< Waveform_Points_Per_Cycle of them. */
} Waveform_Request;

QMB_CHECK_OFFSET(Waveform_Request, Waveform_Mode_Switch, 168);
QMB_CHECK_OFFSET(Waveform_Request, Continuous_Output, 172);
QMB_CHECK_OFFSET(Waveform_Request, Waveform_Point_Period, 176);
QMB_CHECK_OFFSET(Waveform_Request, Waveform_Points_Per_Cycle, 180);
QMB_CHECK_OFFSET(Waveform_Request, Waveform_Voltages, 184);

/** The tasks without the coded entry's checks; it does not count their output as active. The outcome is Error_Code. */
bool QMB_CALL Execute_LRN_DC_Bias(DC_Bias_Request* request);
bool QMB_CALL Execute_LRN_Waveform(Waveform_Request* request);

/**
 * Families 100 to 103: starts a DC bias, finds the level (0 to 7) that suits the sample's current and reads it ten
 * times, which takes a second for each level tried. The point's Charge is the mean. The bias stays on after a
 * good point; after any other the drive is at rest.
 * Returns true when the request was refused or the amplifier reports a fault. Either way the outcome is Error_Code.
 */
bool QMB_CALL Read_One_Point(DC_Bias_Request* request, Result_Record* point);

/**
 * Starts a DC bias given in volts, choosing the amplifier's range or gain itself. With use_high_voltage it goes through
 * route `channel` (1 or 2) of the external amplifier. False, after a message box, when the bias was not started.
 * It is never started over a running output, nor after a failed one that has not been cancelled. An amplifier that is
 * wired permanently into the drive cannot be bypassed, so it is refused without use_high_voltage. Route 1 is served
 * only while a second board is present.
 */
bool QMB_CALL Run_DCBias(double volts, uint8_t use_high_voltage, int32_t channel);

/**
 * How many points a waveform should have, given its amplitude in volts and its period in milliseconds. It selects the
 * amplifier's range or gain for that amplitude; 0, after a message box, when no gain will do, when the switch fails, or
 * when it would have to be made under a running output.
 * `mode` is the host's drive profile. For profile 1 the count is the first three characters of the file at `path`
 * (-1 when it cannot be opened). Unless keep_clock is set, short waveforms on families 101 to 103 get 0.1 us a point.
 */
int32_t QMB_CALL Set_Points(double volts, double unused_offset, double period, int32_t mode, int32_t maximum_points,
                            uint8_t use_high_voltage, int32_t channel, int32_t unused, uint8_t keep_clock,
                            const char* path);

/** Ends any output, puts the drive to 0 V and idles the amplifiers. Returns 1. */
int32_t QMB_CALL Cancel_LRN_Waveform_or_Bias(void);

/* ==== Information records ========================================================================================= */

/* The information codes of External_Tester_IO_Control write these over the start of the block. */

typedef struct Converter_Range {
    int32_t Bits;
    int32_t Full_Scale_mV;
} Converter_Range;

/** The drive of the measured tasks: what a request's voltages, Voltage_Scale and Voltage_Offset mean. */
typedef struct Drive_Info_Record {
    Converter_Range
        Level; /**< With Voltage_Scale = 2^Bits - 1, voltages count steps of Full_Scale_mV / 2^(Bits - 1). */
    Converter_Range Scale;  /**< The same converter makes Voltage_Scale */
    Converter_Range Offset; /**< and Voltage_Offset. */
    int32_t Max_Points;
    int32_t Min_Period; /**< In ns. */
    int32_t Max_Period; /**< In us. */
    int32_t Min_Points;
    int32_t Limit_mV;
} Drive_Info_Record;

QMB_CHECK_SIZE(Drive_Info_Record, 44);

/**
 * Whatever its name says, not a sense input: the converter that drives the DC bias and the waveform, the capability
 * record's Output. With Voltage_Scale = 2^Level.Bits - 1, their voltages count steps of Level.Full_Scale_mV /
 * 2^(Level.Bits - 1).
 */
typedef struct Sense_Info_Record {
    int32_t Present;
    Converter_Range Level;
    Converter_Range Scale;
    Converter_Range Offset;
    int32_t Max_Points; /**< Of a waveform's table. */
    int32_t Min_Period; /**< In ns. */
    int32_t Max_Period; /**< In us. */
    int32_t Min_Points;
} Sense_Info_Record;

QMB_CHECK_SIZE(Sense_Info_Record, 44);

typedef struct Auxiliary_Info_Record {
    int32_t Present;
    Converter_Range Level;
    int32_t Max_Points;
    int32_t Min_Period;
    int32_t Max_Period;
    int32_t Min_Points;
} Auxiliary_Info_Record;

QMB_CHECK_SIZE(Auxiliary_Info_Record, 28);

/** The converters behind the fields of a Result_Record. */
typedef struct ADC_Info_Record {
    Tester_ADC Drive_Voltage;
    Tester_ADC Sense;
    Tester_ADC HV_Monitor;
    Tester_ADC Sensor_1;
    int32_t Min_Period; /**< In ns. */
    int32_t Max_Period; /**< In us. */
    int32_t Max_Records;
    int32_t Reserved; /**< 0. */
    int32_t Channel_Count;
    Tester_ADC Sensor_2;
} ADC_Info_Record;

QMB_CHECK_OFFSET(ADC_Info_Record, Sensor_2, 52);
QMB_CHECK_SIZE(ADC_Info_Record, 60);

/** Asking for it also chooses the clock of the measurements that follow. */
typedef struct Clock_Info_Record {
    int32_t Family;
    int32_t Device_Version;
    int32_t Driver_Version;
    int32_t Min_Pulse_Width; /**< In 10 ns. */
    int32_t Max_Pulse_us;    /**< Not written for a tester that has both clocks. */
    int32_t Min_Period;      /**< In 10 ns. */
    int32_t Max_Length_us;
    int32_t Clock_Points;
    int32_t Max_Points;
    int32_t Reserved_36[3];
    /**
     * In, in milliseconds: the length of what the next measurement measures. For a hysteresis its period, for a pulse
     * the widest Pulse_Width, for a leakage Leakage_Point_Count x Measurement_Time. On a tester with both clocks, the
     * fast one serves while 100000 times this is below Fast_Clock_Threshold (in 10 ns).
     */
    double Requested_Period;
} Clock_Info_Record;

QMB_CHECK_OFFSET(Clock_Info_Record, Requested_Period, 48);
QMB_CHECK_SIZE(Clock_Info_Record, 56);

/** The selected range of the internal amplifier; the tester's own drive while none is selected. */
typedef struct Internal_Amplifier_Description {
    uint32_t Amplifier_ID;
    int32_t Voltage_Limit; /**< These ten as in Amplifier_Ranges. */
    int32_t Current_Limit;
    int32_t Gain;
    int32_t Offset;
    int32_t Monitor_Ratio;
    int32_t Monitor_Offset;
    int32_t Slew_Rate;
    int32_t Rise_Time;
    int32_t Fall_Time;
    int32_t Large_Signal_Bandwidth;
    int32_t Reserved; /**< Not written. */
    char Name[16];
    char Part_Number[16];
} Internal_Amplifier_Description;

/**
 * Ask for it after a measurement: the gains are those of the signal path as that run switched it. A result's charge is
 * its Charge in volts of the sense converter x the request's sense element x |QMB_UNITY_GAIN / Gains[level]|.
 */
typedef struct Tester_Description_Record {
    int32_t Max_Compensation_Length_us;
    int32_t Gains[11]; /**< By amplification level. */
    int32_t Gain_Scale;
    int32_t Range_Values[11];
    int32_t Flags;
    Internal_Amplifier_Description Amplifier; /**< Not written for family 133. */
} Tester_Description_Record;

QMB_CHECK_OFFSET(Tester_Description_Record, Amplifier, 100);
QMB_CHECK_OFFSET(Tester_Description_Record, Amplifier.Name, 148);
QMB_CHECK_SIZE(Tester_Description_Record, 180);

/**
 * The entry of a description's Gains that stands for a gain of 1. That is its Gain_Scale, except that a table without a
 * level 7 always counts millionths: families 100 to 103 change to such a table for short runs, and keep their
 * Gain_Scale.
 */
#define QMB_UNITY_GAIN(description) ((description)->Gains[7] == 0 ? 1000000 : (description)->Gain_Scale)

/** All 0 for a channel without a board. */
typedef struct External_Amplifier_Board {
    int32_t Present;
    int32_t Maximum_Volts;
    int32_t Route_Count;
    int32_t Route_Option;
    int32_t Revision;
} External_Amplifier_Board;

/** The amplifier on one route of a board. */
typedef struct External_Amplifier_Range {
    int32_t Limit_Volts;
    int32_t Gain; /**< In thousandths; negative for an inverting amplifier. */
    int32_t Monitor_Ratio;
    int32_t Slew_Rate;
    int32_t Rise_Time;
    int32_t Fall_Time;
    int32_t Large_Signal_Bandwidth;
    int32_t Kind;
    int32_t Current_Limit;
    int32_t Small_Signal_Bandwidth;
    char Name[33];  /**< The library has no text for these two: it empties them for a route without an amplifier */
    char Model[43]; /**< and for one behind a high-voltage interface, and leaves them alone otherwise. */
} External_Amplifier_Range;

QMB_CHECK_OFFSET(External_Amplifier_Range, Model, 73);
QMB_CHECK_SIZE(External_Amplifier_Range, 116);

/** A board without routes. All 0 for any other. */
typedef struct Passive_Amplifier_Board {
    int32_t Present;
    int32_t Revision;
    int32_t Maximum_Volts;
} Passive_Amplifier_Board;

/**
 * The two external amplifier channels. Asking for it also notices an amplifier that is wired permanently into the
 * drive (board type 2600); from then on the coded entry refuses an Amplifier_Mode below 2.
 */
typedef struct Accessory_Configuration_Record {
    int32_t Board_Types[2]; /**< The board's class where it has no type. */
    External_Amplifier_Board Boards[2];
    External_Amplifier_Range Ranges[2][2]; /**< By board, then by route. */
    Passive_Amplifier_Board Passive_Boards[2];
} Accessory_Configuration_Record;

QMB_CHECK_OFFSET(Accessory_Configuration_Record, Ranges, 48);
QMB_CHECK_OFFSET(Accessory_Configuration_Record, Passive_Boards, 512);
QMB_CHECK_SIZE(Accessory_Configuration_Record, 536);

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

/** Takes the options over. Either of the first two also resets the compensation. Returns Keep_Unclamped_Level. */
uint8_t QMB_CALL Tester_Evaluation_Booleans(const Evaluation_Booleans* options);
/** Whether the measured ramp offsets are subtracted from the drive; on at load. Both return true. */
bool QMB_CALL Enable_Drive_Offset_Compensate(void);
bool QMB_CALL Disable_Drive_Offset_Compensate(void);
/** 1 (as at load) lets the tasks raise the sync output, 0 does not. Returns the mask for its bit: -1 or 0. */
int32_t QMB_CALL Enable_Sync_Output(uint8_t enable);
/** Whether the stop window is shown during a measurement; on at load. Returns its argument. */
uint8_t QMB_CALL Set_Stop(uint8_t enable);
/** The next pulse request is only played, without ranging or results. */
void QMB_CALL Pulse_is_Sync(void);

/* ==== The coded entry ============================================================================================= */

/** The codes of External_Tester_IO_Control, each with the block that it takes. */
enum Tester_IOCTL {
    /* Measurements. They return 1 whatever their outcome, which is the request's Error_Code. */
    Tester_IOCTL_Hysteresis = 0x222000,           /**< Hysteresis_Request */
    Tester_IOCTL_Pulse = 0x222004,                /**< Pulse_Request */
    Tester_IOCTL_Leakage = 0x222008,              /**< Leakage_Request */
    Tester_IOCTL_Multipass_Hysteresis = 0x222064, /**< Hysteresis_Request */
    Tester_IOCTL_CV = 0x222084,                   /**< CV_Request */
    /* Outputs. Likewise; and an output counts as active from then on, even one that failed, until it is cancelled. */
    Tester_IOCTL_DC_Bias = 0x22200C,  /**< DC_Bias_Request */
    Tester_IOCTL_Waveform = 0x222010, /**< Waveform_Request */
    Tester_IOCTL_Cancel = 0x222030,   /**< Any block. */

    /* Information. They return 1. */
    Tester_IOCTL_Drive_Info = 0x222014,              /**< Drive_Info_Record */
    Tester_IOCTL_Sense_Info = 0x222018,              /**< Sense_Info_Record */
    Tester_IOCTL_Auxiliary_Info = 0x22201C,          /**< Auxiliary_Info_Record */
    Tester_IOCTL_ADC_Info = 0x222020,                /**< ADC_Info_Record */
    Tester_IOCTL_Tester_Description = 0x222024,      /**< Tester_Description_Record */
    Tester_IOCTL_Clock_Info = 0x222028,              /**< Clock_Info_Record */
    Tester_IOCTL_Accessory_Configuration = 0x22202C, /**< Accessory_Configuration_Record */

    Tester_IOCTL_Reset_Tester = 0x222038, /**< Any block. Returns 1. */
    Tester_IOCTL_Sleep = 0x22205C,        /**< Sleep_Request. Returns 1. */
    /** Tester_Request_Block: selects route 3 of its HV_Channel. Returns 1, or 0 with the reason in Error_Code. */
    Tester_IOCTL_Amplifier_Route_Control = 0x222094,
    /* No longer served: they show a warning and return the block's address. */
    Tester_IOCTL_Write_Accessory = 0x222048,
    Tester_IOCTL_Read_Accessory = 0x222058,

    /* As the oscilloscope's own functions. */
    Tester_IOCTL_Start_Oscilloscope = 0x222098,         /**< Oscilloscope_Capture */
    Tester_IOCTL_Transfer_Oscilloscope_Data = 0x22209C, /**< Oscilloscope_Transfer */
    Tester_IOCTL_Oscilloscope_Ready = 0x2220A0,         /**< Oscilloscope_State. Returns the block's address. */
    Tester_IOCTL_Stop_Oscilloscope = 0x2220A4           /**< Any block. */
};

typedef struct Sleep_Request {
    int32_t Reserved;
    int32_t Milliseconds;
} Sleep_Request;

/**
 * Runs a code on the selected tester. Returns -1 for a null block and -2 for an unknown code.
 *
 * While an output is active, the measurements, the outputs, the reset and the sleep do nothing and return 0: the block
 * then holds no outcome. A measurement or an output is refused with Error_Code 45 when it would bypass a permanent
 * amplifier, 73 when the ramp offsets are too large to compensate, and 2 before the first Assign_Tester_Index.
 */
int32_t QMB_CALL External_Tester_IO_Control(uint32_t code, void* block);

/** The hysteresis task without the entry's checks. The outcome is Error_Code; false only for a null request. */
bool QMB_CALL Execute_LRN_Hysteresis_Test(Hysteresis_Request* request);
/** Does nothing and returns 0. */
int32_t QMB_CALL Run_Hysteresis(void);

/* ==== The oscilloscope of the small testers ======================================================================= */

/** The host's block for fetching a capture. */
typedef struct Oscilloscope_Transfer {
    uint32_t Length; /**< Bytes of samples. */
    uint8_t Status;  /**< Out. Families 110 and 120: the tester's status byte, or 2 when the transfer failed. */
    uint8_t* Data;   /**< Length bytes. Families 110 and 120: one more, since the status byte comes first. */
} Oscilloscope_Transfer;

QMB_CHECK_OFFSET(Oscilloscope_Transfer, Status, 4);
QMB_CHECK_OFFSET(Oscilloscope_Transfer, Data, 8);

typedef struct Oscilloscope_Capture {
    int32_t Period; /**< Per sample, in 10 ns. */
    uint32_t Sample_Count;
} Oscilloscope_Capture;

typedef struct Oscilloscope_State {
    int32_t Reserved;
    int32_t Ready; /**< Out: 1 or 0. */
} Oscilloscope_State;

/** False when the request failed or the tester has no oscilloscope. Family 133 begins only at the first transfer. */
bool QMB_CALL Start_Vantrel_Oscilloscope(int32_t period, uint32_t sample_count);
/** Whether the capture is complete. Always true on families other than 110 and 120. */
bool QMB_CALL Is_Vantrel_OSC_Ready(void);
/** Fetches the samples. False when a transfer failed. */
bool QMB_CALL Transfer_Vantrel_Oscilloscope_Data(Oscilloscope_Transfer* transfer);
/** Always true. */
bool QMB_CALL Stop_Vantrel_Oscilloscope(void);

/* ==== Instruments on the accessory bus ============================================================================ */

/* Selecting a tester resets each of these instruments, and so does unloading. A record that a Get_ function returns
 * lives until unload. Every function here accepts a null pointer. */

/** A DAC's code is (volts * 1000 - Offset) * 1e6 / Gain. Volts beyond the limit, volts that are not finite and a
 * blank calibration are refused, and nothing is sent. */
typedef struct Instrument_DAC_Calibration {
    int32_t Limit;  /**< mV, either side of 0. */
    int32_t Gain;   /**< nV per count. */
    int32_t Offset; /**< mV at code 0. */
} Instrument_DAC_Calibration;

/** An ADC's volts are counts * Gain / 1e9 + Offset / 1000. */
typedef struct Instrument_ADC_Calibration {
    int32_t Gain;   /**< nV per count. */
    int32_t Offset; /**< mV at 0 counts. */
} Instrument_ADC_Calibration;

/* ---- 5521 LCR meter ---- */

/** t0, t1, ... are the bytes of Transfer_Area. Commands for the relays, the DAC and the ADC go through
 * KVT_5521_Local_Write, and give 113 when that fails or the meter is not identified. A meter whose calibration
 * cannot be read is set up all the same, and KVT_5521_Reset gives the read's error: Vout1 and Vout2 then take 0 V
 * and nothing else, the ADC gives 113, and KVT_5521_Auto_Range and KVT_5521_Sweep 110. */
enum KVT_5521_LCR_Command {
    KVT_5521_Reset = -64,             /**< Identifies the meter, reads its calibration and sets it up. */
    KVT_5521_Select_Path = -63,       /**< t0 nonzero: the reference impedance; 0: the sample. */
    KVT_5521_Select_Range = -62,      /**< t0: the range index. */
    KVT_5521_Select_Clock = -61,      /**< The converter runs at 16 MHz / 2^(t0 & 3). */
    KVT_5521_Send_C4 = -60,           /**< The controller's command 0xC4 with t0. */
    KVT_5521_Write_Calibration = -55, /**< 111 when 4 * Range_Count + 8 * Pair_Count exceeds 48; 113 when the
                                           reset could not read the calibration. */
    KVT_5521_Set_Sweep_Relay = -54,   /**< t0 nonzero: as during a sweep. */
    KVT_5521_Pulse = -53,             /**< From the Pulse_ fields. */
    KVT_5521_Read_Status = -49,       /**< The raw reply goes to t0 to t35. */
    KVT_5521_Set_Up_Counter = -48,    /**< With t0 to t4. */
    KVT_5521_Send_D1 = -47,           /**< The controller's command 0xD1. */
    KVT_5521_Measure_Frequency = -33, /**< Into Frequency. Ranges one step a call: repeat until it settles. */
    KVT_5521_Clear_Switch_C5 = -29,   /**< Clears switch C7 first. */
    KVT_5521_Clear_Switch_C6 = -28,   /**< The three switches are named after the controller's commands. */
    KVT_5521_Set_Switch_C5 = -27,
    KVT_5521_Set_Switch_C6 = -26,
    KVT_5521_Set_Vout1 = -25, /**< To Vout1_Volts. */
    KVT_5521_Set_Vout2 = -24, /**< To Vout2_Volts. */
    KVT_5521_Clear_Switch_C7 = -23,
    KVT_5521_Set_Switch_C7 = -22, /**< Sets switch C5 first. */
    KVT_5521_Send_EB = -21,       /**< The controller's command 0xEB. */
    KVT_5521_Set_Up_DAC = -19,    /**< With t4. */
    KVT_5521_Read_ADC = -17,      /**< Into ADC_Volts. */
    KVT_5521_Set_Up_ADC = -16,

    /* These give 110 until a reset has identified the meter. */
    KVT_5521_Local_Write = -52, /**< t0 bytes (at most 63) from t1 on, the chip's address first. */
    KVT_5521_Local_Read = -51,  /**< t0 bytes (at most 61) from the chip at t1; they arrive from t3 on. */
    KVT_5521_Auto_Range = -50,  /**< Chooses clock and range for Start_Frequency. */
    KVT_5521_Program_Sweep = -46,
    KVT_5521_Reset_Converter = -45,
    KVT_5521_Standby = -44,
    KVT_5521_Excite = -43, /**< At the start frequency, by Excitation_Range and Gain_Select. */
    KVT_5521_Start_Pass = -42,
    KVT_5521_Read_Converter_Status = -41,
    KVT_5521_Read_Point = -40, /**< Into Last_Real and Last_Imaginary. */
    KVT_5521_Next_Point = -39,
    KVT_5521_Repeat_Point = -38,
    KVT_5521_Power_Down = -37,
    KVT_5521_Release_Converter = -36, /**< Ends the converter's reset. */
    KVT_5521_Read_Temperature = -34,
    KVT_5521_Sweep = -32,     /**< A whole measurement, into Real, Imaginary and Phase. */
    KVT_5521_Sweep_Pass = -31 /**< Raw readings of the selected path, from Point_Index on. */
};

/** In the unit of the pulse times. */
typedef struct KVT_5521_Time_Limits {
    int32_t Minimum;
    int32_t Maximum;
    int32_t Base; /**< What the controller adds by itself. */
} KVT_5521_Time_Limits;

/** The frequency counter adapts these after every measurement. */
typedef struct KVT_5521_Counter {
    int32_t Cycles;
    int32_t Clocks; /**< Of 4 MHz. */
    int32_t Reserved;
    uint32_t Control; /**< Bits 0 to 2: k of the divider 2^(k + 1). Bit 3 bypasses it. */
    uint8_t Mode;     /**< 0 counts cycles, 0xFF times one period. */
    uint8_t Setup;
    uint8_t Prescale; /**< 1 or 10. */
    uint32_t Gates;   /**< How long a period may be, in 65536 clocks. */
    uint32_t Max_Gates;
    uint32_t Enough_Clocks; /**< Fewer make the next measurement take a finer range. */
    uint8_t Status;         /**< The start byte, then the counter's status. */
} KVT_5521_Counter;

typedef struct KVT_5521_LCR_Record {
    uint32_t Magic; /**< 0x3917 once identified. */
    uint32_t Model; /**< 0x5521 once identified. */
    uint32_t Revision;
    uint8_t Bus_Address;
    char Name[17];
    char Revision_Text[17];
    int8_t Range_Count;    /**< 0 to 8. */
    int32_t Range_Ohms[8]; /**< The reference impedance of each range, the highest first. */
    int8_t Pair_Count;     /**< 0 to 8 calibration pairs, kept for the host. */
    int32_t Pair_First[8];
    int32_t Pair_Second[8];
    int32_t Command; /**< In: a KVT_5521_LCR_Command. Out: the last one run on its behalf. */
    uint32_t Serial;
    uint32_t Sweep_Check; /**< 0 or 116 to 120 after a sweep; a status byte after a reset. */
    uint8_t Status_Bytes[3];
    uint8_t Relays;
    int32_t Converter_Clock; /**< Hz. */
    int32_t Range_Index;
    int32_t Reserved_AC;
    double Start_Frequency;     /**< 100 to 100000 Hz. */
    double Increment_Frequency; /**< 0.1 to 100000 Hz. The sweep ends at 100011 Hz at most. */
    int32_t Increments;         /**< 1 to 511: one less than the points. */
    int32_t Settling_Cycles;    /**< 1 to 2044. */
    int32_t Excitation_Range;   /**< 0, 1 or 2. */
    uint32_t Converter_Control;
    int32_t Gain_Select; /**< 0 sets the converter's gain bit. */
    uint32_t Converter_Status;
    int32_t Point_Index;
    int32_t Reserved_DC;
    double Temperature; /**< Degrees Celsius. */
    Instrument_DAC_Calibration Vout1_Calibration;
    Instrument_DAC_Calibration Vout2_Calibration;
    Instrument_ADC_Calibration ADC_Calibration;
    double Vout1_Volts;
    double Vout2_Volts;
    double ADC_Volts;
    double Frequency; /**< Hz. */
    KVT_5521_Counter Counter;
    int32_t Last_Real;
    int32_t Last_Imaginary;
    int32_t Reserved_154;
    double Real[512]; /**< After a sweep the length of (Real, Imaginary) is the admittance in siemens, */
    double Imaginary[512];
    double Phase[512];          /**< and this is its phase in degrees, above -180 and up to 180. */
    double Reference_Real[512]; /**< Raw readings of the reference impedance. */
    double Reference_Imaginary[512];
    uint8_t Reserved_5158;
    uint8_t Pulse_Mode;
    int32_t Pulse_Delay;
    int32_t Pulse_Time;
    int32_t Reserved_5164;
    double Pulse_Volts[2];
    KVT_5521_Time_Limits Pulse_Delay_Limits;
    KVT_5521_Time_Limits Pulse_Time_Limits;
    uint8_t Transfer_Area[64]; /**< Inputs of commands and raw replies. Most commands overwrite it. */
} KVT_5521_LCR_Record;

QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Name, 0x0D);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Range_Count, 0x2F);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Pair_First, 0x54);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Command, 0x94);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Relays, 0xA3);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Start_Frequency, 0xB0);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Temperature, 0xE0);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Vout1_Volts, 0x108);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Counter, 0x128);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Counter.Mode, 0x138);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Counter.Status, 0x148);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Last_Real, 0x14C);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Real, 0x158);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Pulse_Mode, 0x5159);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Pulse_Volts, 0x5168);
QMB_CHECK_OFFSET(KVT_5521_LCR_Record, Transfer_Area, 0x5190);
QMB_CHECK_SIZE(KVT_5521_LCR_Record, 0x51D0);

KVT_5521_LCR_Record* QMB_CALL Get_KVT_5521_LCR(void);
/** Runs the record's Command and returns a driver error code; 80 on a tester without an accessory bus. */
int32_t QMB_CALL KVT_5521_LCR(void);
/** Reads the meter's status and gives its Vout2 EnaB flag as 0 or 1. 110 until the meter is identified. */
int32_t QMB_CALL KVT_5521_LCR_Get_Vout2_EnaB_Status(uint32_t* flag);

/* ---- 5532 signal generator ---- */

/** Kept for the host. Only the first three limits are stored in the generator. */
typedef struct KVT_5532_Parameter_Set {
    uint32_t Words[3];
    uint32_t Reserved;
    double Values[2];
    uint32_t Stored_Limits[3];
    uint32_t Other_Limits[3];
} KVT_5532_Parameter_Set;

/** The frequency counter ranges from the reading before. */
typedef struct KVT_5532_Counter {
    uint8_t Control; /**< Bit 0 started, bit 3 prescaler on. */
    uint8_t Status;  /**< Bit 3 prescaled by 4, bit 6 carry of Cycles, bit 7 carry of Clocks. */
    uint8_t Range;   /**< Bits 0 to 2: k of the divider 2^(k + 1). Bit 3 bypasses it. */
    uint32_t Cycles;
    uint32_t Setup[2];
    uint32_t Clocks; /**< Of 2 MHz. */
    uint32_t Flags;
} KVT_5532_Counter;

typedef struct KVT_5532_SigGen_Record {
    uint32_t Magic; /**< 0x3917 once identified. */
    uint32_t Model; /**< 0x5532 once identified. */
    uint32_t Revision;
    uint32_t Serial;
    uint8_t Bus_Address;
    char Name[17];
    char Revision_Text[17];
    uint32_t Reserved_34;
    uint32_t Status;
    int32_t Last_Switch_Command; /**< As a signed byte. */
    uint8_t Status_Bytes[4];
    uint32_t Reserved_44;
    Instrument_DAC_Calibration Vout1_Calibration;
    Instrument_DAC_Calibration Vout2_Calibration;
    Instrument_ADC_Calibration ADC_Calibration;
    int32_t Other_Calibration[3];
    Instrument_DAC_Calibration Offset_Calibration;
    int32_t Reference_Clock; /**< Hz. */
    uint32_t Reserved_84[3];
    double Vout1_Volts; /**< The last values set, */
    double Vout2_Volts;
    double Offset_Volts;
    double ADC_Volts; /**< and read. */
    double Frequency;
    KVT_5532_Counter Counter;
    KVT_5532_Parameter_Set Sets[2];
    uint8_t Transfer_Area[64]; /**< The last sub-command or raw reply. */
} KVT_5532_SigGen_Record;

QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Revision_Text, 0x22);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Status, 0x38);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Vout1_Calibration, 0x48);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Offset_Calibration, 0x74);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Vout1_Volts, 0x90);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Counter, 0xB8);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Counter.Clocks, 0xC8);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Sets, 0xD0);
QMB_CHECK_OFFSET(KVT_5532_Parameter_Set, Stored_Limits, 0x20);
QMB_CHECK_OFFSET(KVT_5532_SigGen_Record, Transfer_Area, 0x140);
QMB_CHECK_SIZE(KVT_5532_SigGen_Record, 0x180);

KVT_5532_SigGen_Record* QMB_CALL Get_KVT_5532_SigGen(void);

/* These three work on the record passed, or on the library's own when it is null. */
/** Identifies the generator and reads its status. 9999: no answer; 161: another instrument. */
int32_t QMB_CALL KVT_5532_Read_Status(KVT_5532_SigGen_Record* record);
/** Reads identity, texts and calibration from the generator's memory. 0 or 9999. */
int32_t QMB_CALL KVT_5532_Read_Calibration(KVT_5532_SigGen_Record* record);
/** Stores texts and calibration. 9999: the record is not identified; 52: the write failed. */
int32_t QMB_CALL KVT_5532_Write_Calibration(KVT_5532_SigGen_Record* record);

/* The rest give 222 until the library's record is identified. */
/** 84: volts out of range; 9999: the transfer failed. */
int32_t QMB_CALL KVT_5532_Set_SigGen_OffSet_Volts(double volts);
int32_t QMB_CALL KVT_5532_Set_Vout1_Volts(double volts);
int32_t QMB_CALL KVT_5532_Set_Vout2_Volts(double volts);
/** The volts are 0 after a failure. */
int32_t QMB_CALL KVT_5532_Read_ADC(double* volts);
/** Takes 100 ms and ranges one step a call: repeat until it settles. The result is 0 after a failure. */
int32_t QMB_CALL KVT_5532_Read_Frequency_Counter(double* hertz);
/** The switches: nonzero is on. 52: the transfer failed. */
int32_t QMB_CALL KVT_5532_Set_XC_Ena(uint8_t on);
int32_t QMB_CALL KVT_5532_Set_WVFRM_Relay(uint8_t on);
int32_t QMB_CALL KVT_5532_Set_Vout2_Relay(uint8_t on);
int32_t QMB_CALL KVT_5532_Set_Freq_Cntr_Comparator_Shutdown(uint8_t on);
int32_t QMB_CALL KVT_5532_Set_Freq_Cntr_Prescaler(uint8_t on);
/** Sends nothing. */
int32_t QMB_CALL KVT_5532_Set_SigGen(void);

/* ---- 8876 matrix board ---- */

typedef struct KVT_8876_Matrix_Board_Record {
    uint32_t Reserved_00;
    uint32_t Last_Error;
    uint32_t Magic; /**< 0x3917 once identified. */
    uint32_t Model; /**< 0x8876 once identified. */
    uint32_t Revision;
    uint32_t Serial;
    char Name[17];
    char Revision_Text[17];
    uint8_t Bus_Address;
    uint32_t Status;
    uint8_t Status_Bytes[3];
    Instrument_DAC_Calibration DacA_Calibration;
    Instrument_DAC_Calibration DacB_Calibration;
    uint32_t In_Out_Relays; /**< The last values set. A status read refreshes this one. */
    uint32_t Bank_Relays;
    uint32_t Buffer_Relays;
    double DacA_Volts;
    double DacB_Volts;
    uint8_t Transfer_Area[128];
    uint8_t Padding[128]; /**< Zeros. */
} KVT_8876_Matrix_Board_Record;

QMB_CHECK_OFFSET(KVT_8876_Matrix_Board_Record, Name, 0x18);
QMB_CHECK_OFFSET(KVT_8876_Matrix_Board_Record, Bus_Address, 0x3A);
QMB_CHECK_OFFSET(KVT_8876_Matrix_Board_Record, Status_Bytes, 0x40);
QMB_CHECK_OFFSET(KVT_8876_Matrix_Board_Record, DacA_Calibration, 0x44);
QMB_CHECK_OFFSET(KVT_8876_Matrix_Board_Record, DacA_Volts, 0x68);
QMB_CHECK_OFFSET(KVT_8876_Matrix_Board_Record, Transfer_Area, 0x78);
QMB_CHECK_SIZE(KVT_8876_Matrix_Board_Record, 376);

KVT_8876_Matrix_Board_Record* QMB_CALL Get_KVT_8876_VStik_Matrix_Board(void);
/** As at every selection: identifies the board afresh, and puts its relays to rest and both DACs to 0 V. */
void QMB_CALL Reset_KVT_8876_Matrix_Board(void);
/** Identifies the board, reads its status and copies the record out. 161: not attached; 163: the read failed. */
int32_t QMB_CALL KVT_8876_Read_Status(KVT_8876_Matrix_Board_Record* copy);

/* The rest give 162 until the board is identified, and 161 when it does not answer. */
/** Reads texts and calibration and copies the record out. 168: the read failed. */
int32_t QMB_CALL KVT_8876_Read_Calibration(KVT_8876_Matrix_Board_Record* copy);
/** Stores the texts and calibration of the library's record. 167: the write failed, or the calibration has not been
 *  read since the board's reset. */
int32_t QMB_CALL KVT_8876_Write_Calibration(void);
/** One relay for each of the low 16 bits. 165: the write failed. */
int32_t QMB_CALL KVT_8876_Set_INx_OUTx_Relays(uint32_t pattern);
/** One relay for each of the low 8 bits. 166: the write failed. */
int32_t QMB_CALL KVT_8876_Set_BANKx_BUFx_Relays(uint32_t bank, uint32_t buffer);
/** 84: volts out of range; 169: the write failed. */
int32_t QMB_CALL KVT_8876_Set_DacA_Volts(double volts);
int32_t QMB_CALL KVT_8876_Set_DacB_Volts(double volts);

/* ---- CS7.3 current source ---- */

enum KVT_Current_Source_Command {
    KVT_CS_Set_I_Limit = 176, /**< Each DAC takes its volts from the record. 82: out of range, */
    KVT_CS_Set_V_Limit = 177, /**< 81, */
    KVT_CS_Set_FBias1 = 178,  /**< 83, */
    KVT_CS_Set_FBias2 = 179,  /**< 84. */
    KVT_CS_Set_Up_Bias_DACs = 180,
    KVT_CS_Set_Up_Limit_DACs = 181,
    KVT_CS_Set_Up_First_ADC = 182,
    KVT_CS_Set_Up_Second_ADC = 183,
    KVT_CS_Set_Up_Output_DAC = 186,
    KVT_CS_Store_Nominal_ADC_Calibration = 187, /**< These four change the record, then store all of it. */
    KVT_CS_Store_Nominal_Words = 188,
    KVT_CS_Store_Nominal_Bias_Calibration = 189,
    KVT_CS_Store_Nominal_Output_Calibration = 190,
    KVT_CS_Send_C0 = 192, /**< The controller's commands 0xC0, 0xC3 and 0xCC each answer with the status. */
    KVT_CS_Read_Channels_1_2 = 194,
    KVT_CS_Send_C3 = 195,
    KVT_CS_Read_Channels_3_4 = 198,
    KVT_CS_Read_Calibration = 200, /**< Also identifies the source. */
    KVT_CS_Write_Calibration = 201,
    KVT_CS_Send_CC = 204,
    KVT_CS_Set_Output = 205, /**< 84: out of range. */
    KVT_CS_Read_Status = 207
};

typedef struct KVT_Current_Source_Record {
    uint32_t Identity; /**< 255: there is no current source. */
    uint32_t Words[2]; /**< Stored for the host, like Other_Words. */
    Instrument_DAC_Calibration FBias1_Calibration;
    Instrument_DAC_Calibration FBias2_Calibration;
    Instrument_DAC_Calibration Output_Calibration;
    Instrument_DAC_Calibration I_Limit_Calibration;
    Instrument_DAC_Calibration V_Limit_Calibration;
    uint32_t Other_Words[2];
    Instrument_ADC_Calibration Channel_2_Calibration;
    Instrument_ADC_Calibration Channel_1_Calibration;
    Instrument_ADC_Calibration Channel_3_Calibration;
    Instrument_ADC_Calibration Channel_4_Calibration;
    char Name[33]; /**< 16 characters at most, like Revision_Text. */
    char Revision_Text[33];
    int32_t Bus_Address;
    double FBias1_Volts;
    double FBias2_Volts;
    double Output_Volts;
    double I_Limit_Volts;
    double V_Limit_Volts;
    double Channel_Volts[4];
    uint8_t Reserved_100;
    uint8_t Command; /**< In: a KVT_Current_Source_Command. Out: the last one run on its behalf. */
    uint8_t Reserved_102;
    uint8_t Status_Word[2]; /**< Low byte first. */
    uint8_t Status;         /**< Bit 3 clear: the internal drive is connected; bit 7 clear: the external one. */
} KVT_Current_Source_Record;

QMB_CHECK_OFFSET(KVT_Current_Source_Record, Other_Words, 0x48);
QMB_CHECK_OFFSET(KVT_Current_Source_Record, Name, 0x70);
QMB_CHECK_OFFSET(KVT_Current_Source_Record, Revision_Text, 0x91);
QMB_CHECK_OFFSET(KVT_Current_Source_Record, Bus_Address, 0xB4);
QMB_CHECK_OFFSET(KVT_Current_Source_Record, Channel_Volts, 0xE0);
QMB_CHECK_OFFSET(KVT_Current_Source_Record, Command, 0x101);
QMB_CHECK_OFFSET(KVT_Current_Source_Record, Status, 0x105);
QMB_CHECK_SIZE(KVT_Current_Source_Record, 0x108);

KVT_Current_Source_Record* QMB_CALL Get_KVT_Current_Source(void);
/** Runs the record's Command. 80: no accessory bus; 85: no such command; 87: not attached; 52, 53: transfer failed. */
int32_t QMB_CALL KVT_Current_Source(void);
/** Connecting one drive first disconnects the other, and gives up if that fails. Returns the first failure. */
int32_t QMB_CALL KVT_Current_Source_Connect_External_Drive(uint8_t on);
/** Likewise. The output is set to 0 V before the internal drive is switched. */
int32_t QMB_CALL KVT_Current_Source_Connect_Internal_Drive(uint8_t on);

/* ---- Magnetoelectric fixture, KLNS connector and KLNS selector ---- */

enum ME_Thin_Film_Fixture_Command {
    ME_Fixture_Select_Path_1 = 176,
    ME_Fixture_Select_Path_2 = 177,
    ME_Fixture_Initialize = 178, /**< Also puts the defaults into the record. */
    ME_Fixture_Read_Identity = 200,
    ME_Fixture_Write_Identity = 201
};

typedef struct ME_Thin_Film_Fixture_Record {
    uint32_t Identity;    /**< 255: the defaults, nothing was read. */
    char Part_Number[33]; /**< 16 characters at most, like Board_Number. */
    char Board_Number[33];
    uint32_t Words[4];
    uint8_t Command; /**< An ME_Thin_Film_Fixture_Command. */
} ME_Thin_Film_Fixture_Record;

QMB_CHECK_OFFSET(ME_Thin_Film_Fixture_Record, Board_Number, 37);
QMB_CHECK_OFFSET(ME_Thin_Film_Fixture_Record, Words, 72);
QMB_CHECK_OFFSET(ME_Thin_Film_Fixture_Record, Command, 88);

/** Runs the record's Command. 80: no accessory bus; 86: no such command; 88: not attached; 52, 53: transfer failed. */
uint32_t QMB_CALL ME_Thin_Film_Test_Fixture(ME_Thin_Film_Fixture_Record* record);

/** Sets the connector's switch to a position from 0 to 4. 1 when done, else 0. */
uint32_t QMB_CALL KLNS_Connector_Set_Switch(uint32_t position);
/** Gives the selector's status byte, which is signed. False when it could not be read. */
bool QMB_CALL KLNS_Selector_Read_Status(int32_t* status);
/** The command is 198 or 199, one for each of the two inputs; the code is -9, -5, -3 or -2. True when done. */
bool QMB_CALL KLNS_Selector_Set_Sensor(int32_t command, int32_t code);

/* ==== Instruments with a USB link of their own ==================================================================== */

/* Each call finds, opens and closes its instrument. Listing the testers and unloading reset all of them but the e31
 * fixture: relays open, heaters off. Temperatures are in degrees C, and a set point of -273 switches a heater off.
 * Unloading shows no box, and waits some 30 s at most for the chamber to retract its probe. The records that Get_
 * functions return live until unload. */

/** The commands of the multiplexers' records. The Q9315X knows the first two. */
enum KVT_Mux_Command {
    KVT_MUX_SET_RELAYS = -64,
    KVT_MUX_READ_STATUS = -49,
    KVT_6643_MUX_SIMULATE = -50, /**< Turns records 0, 1, 3 and 7 into simulated multiplexers. */
    KVT_6643_MUX_READ_TEXT_1 = -48,
    KVT_6643_MUX_WRITE_TEXT_1 = -47,
    KVT_6643_MUX_READ_TEXT_2 = -46,
    KVT_6643_MUX_WRITE_TEXT_2 = -45,
    KVT_6643_MUX_READ_TEXT_3 = -44,
    KVT_6643_MUX_WRITE_TEXT_3 = -43,
    KVT_6643_MUX_READ_TEXT_4 = -42,
    KVT_6643_MUX_WRITE_TEXT_4 = -41
};

#define KVT_6643_MUX_COUNT 8

typedef struct KVT_6643_Mux_Record {
    char Device_Path[256]; /**< Empty when the record has no multiplexer. */
    uint32_t Echo;         /**< The code of the last relay or status command that was answered. */
    uint32_t Version;
    uint32_t Identity;
    uint32_t Status;
    int32_t Result; /**< Of the last command: 0, 96 (no such command), 98 (open), 99 (read) or 100 (write). */
    uint8_t Reported_Relays_A;
    uint8_t Reported_Relays_B;
    uint32_t Thermocouple_Word; /**< As the converter gave it; the next three are decoded from it. */
    double Temperature;
    double Reference_Temperature;
    uint32_t Fault_Bits;
    uint8_t Relays_B; /**< In: what KVT_MUX_SET_RELAYS sends. */
    uint8_t Relays_A;
    int32_t Command;   /**< In: a KVT_Mux_Command, or 0 for none. */
    char Texts[4][17]; /**< The multiplexer's memory. A third text that begins "Dummy6643" marks it as simulated. */
    uint8_t Reserved_384[64];
} KVT_6643_Mux_Record;

QMB_CHECK_OFFSET(KVT_6643_Mux_Record, Result, 272);
QMB_CHECK_OFFSET(KVT_6643_Mux_Record, Thermocouple_Word, 280);
QMB_CHECK_OFFSET(KVT_6643_Mux_Record, Temperature, 288);
QMB_CHECK_OFFSET(KVT_6643_Mux_Record, Relays_B, 308);
QMB_CHECK_OFFSET(KVT_6643_Mux_Record, Command, 312);
QMB_CHECK_OFFSET(KVT_6643_Mux_Record, Texts, 316);
QMB_CHECK_SIZE(KVT_6643_Mux_Record, 448);

/** The first of KVT_6643_MUX_COUNT records. */
KVT_6643_Mux_Record* QMB_CALL Get_KVT_6643_Mux(void);
/** Carries out and clears the command of every record. Always gives 0: the outcomes are in the records. */
int32_t QMB_CALL KVT_6643_Mux(void);

typedef struct KVT_Q9315X_Mux_Record {
    int32_t Command; /**< In: a KVT_Mux_Command. A status replaces it with its echo, so set it before each call. */
    uint32_t Status;
    uint32_t Relays; /**< 16 bits: in for KVT_MUX_SET_RELAYS, out for KVT_MUX_READ_STATUS. */
    double Temperature;
    double Reference_Temperature;
    uint32_t Fault_Bits;
} KVT_Q9315X_Mux_Record;

QMB_CHECK_OFFSET(KVT_Q9315X_Mux_Record, Relays, 8);
QMB_CHECK_OFFSET(KVT_Q9315X_Mux_Record, Temperature, 16);
QMB_CHECK_OFFSET(KVT_Q9315X_Mux_Record, Fault_Bits, 32);

/** Carries out the record's command. Gives 0, or 96 to 100. */
int32_t QMB_CALL KVT_Q9315X_Mux(KVT_Q9315X_Mux_Record* mux);

/* The temperature chamber and the e31 fixture are both stages: a motor, a display, a calibration memory and a Philtec
 * displacement sensor. Their functions give 0 or an error: 150 not present; 151 to 154 a failed exchange; 155 a bad
 * argument; 177 not initialised, with a warning box; 152 or 145 when the motor or the sensor stays busy. */

typedef struct Philtec_Sensor_Record {
    char Model[16];
    char Serial_Number[16];
    char Firmware_Version[16];
    double Out; /**< The two values of the sensor's last target reading. */
    double OG;
} Philtec_Sensor_Record;

typedef struct Stage_Status_Record {
    int32_t Last_Error;
    uint32_t Status_Word; /**< Bit 0: the motor runs. Bit 4: end of travel. */
    uint32_t Status_Byte; /**< Bit 3: the sensor is busy. Bit 7: initialised. */
} Stage_Status_Record;

typedef struct Stage_IO_Record {
    uint32_t Status_Detail_1; /**< The three details are the last bytes of the status, as the stage gave them. */
    uint32_t End_Of_Travel;
    uint32_t Sensor_Busy;
    char Text[256];           /**< The sensor's last answer, until another command's arguments replace it. */
    uint32_t Status_Detail_2; /**< Its lower half is written with the calibration. */
    uint32_t Status_Detail_3;
    uint32_t Initialised;
} Stage_IO_Record;

typedef struct Thermex_77TX_HXU_Record {
    Philtec_Sensor_Record Sensor;
    uint32_t Present; /**< The USB product ID; 0 without a chamber, or with a sensor of an unknown model. */
    uint32_t Device_Version;
    int32_t Command; /**< The last command, or its echo. */
    uint8_t Calibration_Block_A[16];
    uint32_t Reserved_92;
    uint8_t Calibration_Block_B[16];
    uint32_t Reserved_112;
    int32_t Calibration_Temperatures[3];
    uint32_t Calibration_Word;
    Stage_Status_Record Status;
    double Temperature;
    double Reference_Temperature;
    double Fault_Bits;
    double Set_Point;        /**< As the chamber last reported it. */
    uint32_t Heater_Percent; /**< A status counts it from the other end than the reply to a set point does. */
    double Requested_Set_Point;
    double Temperature_Limit; /**< For the host to keep to: the library does not enforce it. */
    double Reserved_200;
    double Kp;
    double Ki;
    double Kd;
    double Cleared_By_Set_Point[2];
    Stage_IO_Record IO;
} Thermex_77TX_HXU_Record;

QMB_CHECK_OFFSET(Thermex_77TX_HXU_Record, Present, 0x40);
QMB_CHECK_OFFSET(Thermex_77TX_HXU_Record, Calibration_Block_B, 0x60);
QMB_CHECK_OFFSET(Thermex_77TX_HXU_Record, Status, 0x84);
QMB_CHECK_OFFSET(Thermex_77TX_HXU_Record, Temperature, 0x90);
QMB_CHECK_OFFSET(Thermex_77TX_HXU_Record, Requested_Set_Point, 0xB8);
QMB_CHECK_OFFSET(Thermex_77TX_HXU_Record, Kp, 0xD0);
QMB_CHECK_OFFSET(Thermex_77TX_HXU_Record, IO.Text, 0x104);
QMB_CHECK_SIZE(Thermex_77TX_HXU_Record, 528);

Thermex_77TX_HXU_Record* QMB_CALL Get_Thermex_77TX_HXU(void);
/** Waits until motor and sensor are idle and copies the record. An error, the chamber's own too, shows a box. */
int32_t QMB_CALL Thermex_77TX_Read_Status(Thermex_77TX_HXU_Record* copy);
/** Sends the set point with the gains. Gives 148 below -273, and 147 for NaN or from 16111 up. */
int32_t QMB_CALL Thermex_77TX_Set_Temperature(double celsius);
/** Also reaches a chamber that error 179 has marked absent. */
int32_t QMB_CALL Thermex_77TX_Heater_Off(void);
/** Stores gains for the next set point: Kp from 0 to 16383, Ki and Kd to 65.535. Gives the record's last error. */
int32_t QMB_CALL Thermex_77TX_Set_KpKiKd(const double* kp, const double* ki, const double* kd);
/** Direction 0 extends, 1 retracts. Mode 6 runs to the end of the travel. Gives 157 for negative steps. */
int32_t QMB_CALL Thermex_77TX_Motor_Move(int32_t steps, int32_t direction, int32_t mode);
/** These two run to the end of the travel and 200 steps back. A move whose speed cannot be set is not made, but for the
 *  retract's run to the end: it goes in at the speed set before and gives the speed's failure, without the way back. */
int32_t QMB_CALL Thermex_77TX_Motor_Extend(void);
int32_t QMB_CALL Thermex_77TX_Motor_Retract(void);
int32_t QMB_CALL Thermex_77TX_Motor_Stop(void);
/** Gives 1, and sends nothing, when the chamber's device version is below 1542. */
int32_t QMB_CALL Thermex_77TX_Set_Philtec_Digital_Reads(int32_t on);
/** Up to 8 characters; line 0 is the upper line. */
int32_t QMB_CALL Thermex_77TX_Write_To_LCD(int32_t line, const char* text);
/** Writes the record's calibration fields to the chamber. Gives 178 when its memory is locked, and 153 when the listing
 *  could not read them. */
int32_t QMB_CALL Thermex_77TX_Write_Calibration_Data(void);
/** Reads the sensor's texts. A model other than "D-Dx" or "dd" gives 179 and marks the chamber absent. */
int32_t QMB_CALL Thermex_77TX_Get_Philtec_Config(void);
/** Reads Sensor.Out and Sensor.OG. */
int32_t QMB_CALL Thermex_77TX_Get_Philtec_Target(void);
/** Leaves the sensor's calibration table in IO.Text. */
int32_t QMB_CALL Thermex_77TX_Get_Philtec_Cal_Table(void);
int32_t QMB_CALL Thermex_77TX_Set_Philtec_Offset(double volts);
/** Less than 2.5 V is raised to that. */
int32_t QMB_CALL Thermex_77TX_Set_Philtec_Vout(double volts);

/** The library does not detect the fixture: the host sets Present and IO.Initialised. */
typedef struct KVT_7786_TF_Record {
    Philtec_Sensor_Record Sensor;
    uint32_t Present;
    uint32_t Device_Version;
    int32_t Command;
    uint8_t Calibration_Block_A[16];
    uint32_t Reserved_92;
    uint8_t Calibration_Block_B[16];
    uint32_t Reserved_112;
    uint32_t Calibration_Word;
    Stage_Status_Record Status;
    Stage_IO_Record IO;
    uint32_t Reserved_412;
} KVT_7786_TF_Record;

QMB_CHECK_OFFSET(KVT_7786_TF_Record, Calibration_Word, 0x74);
QMB_CHECK_OFFSET(KVT_7786_TF_Record, Status, 0x78);
QMB_CHECK_OFFSET(KVT_7786_TF_Record, IO.Text, 0x90);
QMB_CHECK_OFFSET(KVT_7786_TF_Record, IO.Initialised, 0x198);
QMB_CHECK_SIZE(KVT_7786_TF_Record, 416);

/* The fixture's functions work as the chamber's do, but for what is said here. */
KVT_7786_TF_Record* QMB_CALL Get_KVT_7786_TF(void);
int32_t QMB_CALL KVT_7786_Read_Status(KVT_7786_TF_Record* copy);
/** Gives 157 unless steps is from 1 to 40000. Any mode but 0 counts as 1. */
int32_t QMB_CALL KVT_7786_Motor_Move(int32_t steps, int32_t direction, int32_t mode);
int32_t QMB_CALL KVT_7786_Motor_Stop(void);
int32_t QMB_CALL KVT_7786_Write_To_LCD(int32_t line, const char* text);
int32_t QMB_CALL KVT_7786_Write_Calibration_Data(void);
/** Accepts only the model "D-Dx". */
int32_t QMB_CALL KVT_7786_Get_Philtec_Config(void);
int32_t QMB_CALL KVT_7786_Get_Philtec_Target(void);
int32_t QMB_CALL KVT_7786_Get_Philtec_Cal_Table(void);
int32_t QMB_CALL KVT_7786_Set_Philtec_Offset(double volts);
/** Has no lower limit. */
int32_t QMB_CALL KVT_7786_Set_Philtec_Vout(double volts);

typedef struct ZELK_II_Record {
    int32_t Command; /**< The last command, or its echo. */
    uint32_t Status_Word;
    uint32_t Status_Byte;
    double Temperature;
    double Reference_Temperature;
    double Fault_Bits;
    double Set_Point;        /**< As the ZELK II last reported it. */
    uint32_t Heater_Percent; /**< As in the chamber's record. */
    double Requested_Set_Point;
    double Temperature_Limit; /**< For the host to keep to: the library does not enforce it. */
    double Reserved_72;
    double Kp;
    double Ki;
    double Kd;
    double Cleared_By_Set_Point[2];
    char Sensor_Text[200];
    uint8_t Reserved_320[56];
} ZELK_II_Record;

QMB_CHECK_OFFSET(ZELK_II_Record, Temperature, 0x10);
QMB_CHECK_OFFSET(ZELK_II_Record, Requested_Set_Point, 0x38);
QMB_CHECK_OFFSET(ZELK_II_Record, Kp, 0x50);
QMB_CHECK_OFFSET(ZELK_II_Record, Sensor_Text, 0x78);
QMB_CHECK_SIZE(ZELK_II_Record, 376);

/* These three give 103 for a bad argument, 105 to 107 for a failed exchange, and 0 when no ZELK II is attached. */
/** Sends the set point, from -273 to 8191, with the gains. */
int32_t QMB_CALL ZELK_II_Set_Temperature(double celsius);
/** Stores gains for the next set point: Kp from 0 to 16383, Ki and Kd to 65.535. */
int32_t QMB_CALL ZELK_II_Set_KpKiKd(double kp, double ki, double kd);
/** Reads the status and copies the record, which keeps its last values when that fails. */
int32_t QMB_CALL ZELK_II_Read_Status(ZELK_II_Record* copy);

/* ==== Vibrometer control ========================================================================================== */

/*
 * A vibrometer whose analog output the tester samples: a RAZ-E-110 over TCP or an REV-500 on a serial port. Each
 * function that talks to the controller connects, allows it 1 s for each answer, and closes again. A failure is shown
 * in a message box. An index counts among all entries of a list; a count and an array hold the available ones only.
 */

/** The values of Status_Code that are not those of Vib.h: the signal is too high even for the largest range. */
enum { Vibrometer_Velocity_Too_High = 500, Vibrometer_Displacement_Too_High = 700 };

typedef struct Vibrometer_Settings_Record {
    int32_t Status_Code;            /**< Out: the last failure that was recorded. The library never clears it. */
    char Status_Text[1000];         /**< Out: its text, cut to fit. */
    uint8_t Use_Ethernet;           /**< Nonzero: TCP to IP_Address. Zero: COM_Port at Baud_Rate. */
    uint8_t Displacement_Autorange; /**< On a serial port it acts only with Measure_Displacement. */
    uint8_t Reserved_1006[2];
    int32_t Displacement_Index; /**< In and out: 0 is the largest range. */
    int32_t Displacement_Count;
    int32_t Reserved_1016;
    uint8_t Velocity_Autorange;
    uint8_t Reserved_1021[3];
    int32_t Velocity_Index; /**< In and out: 0 is the largest range. */
    int32_t Velocity_Count;
    int32_t Reserved_1032;
    int32_t Bandwidth_Index;
    int32_t Bandwidth_Count;
    int32_t Reserved_1044[2];
    int32_t Baud_Rate;
    int32_t COM_Port;
    uint8_t IP_Address[4];        /**< Most significant byte first. */
    uint8_t Measure_Displacement; /**< Serial port: what the one output carries. Displacement wins; */
    uint8_t Measure_Velocity;     /**< with neither it is velocity. */
} Vibrometer_Settings_Record;

QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Status_Text, 4);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Use_Ethernet, 1004);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Displacement_Autorange, 1005);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Displacement_Index, 1008);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Displacement_Count, 1012);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Velocity_Autorange, 1020);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Velocity_Index, 1024);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Velocity_Count, 1028);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Bandwidth_Index, 1036);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Bandwidth_Count, 1040);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Baud_Rate, 1052);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, COM_Port, 1056);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, IP_Address, 1060);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Measure_Displacement, 1064);
QMB_CHECK_OFFSET(Vibrometer_Settings_Record, Measure_Velocity, 1065);

/** Registers the record for measurements and returns it. It must live until another one, or null, is registered. */
Vibrometer_Settings_Record* QMB_CALL Set_Vibrometer_Pointer(Vibrometer_Settings_Record* settings);
Vibrometer_Settings_Record* QMB_CALL Get_Vibrometer_Pointer(void);
/**
 * Nonzero: the next hysteresis task, and that one only, puts the controller on the registered record's indexes and
 * measures again after each step of an autorange. Afterwards the indexes are those of the results. Over TCP, Sensor_1
 * is displacement and Sensor_2 velocity; on a serial port Sensor_1 is the one output. Error_Code is 30 when the
 * controller could not be prepared or switched to displacement. A range that could not be changed leaves only its
 * status in the record. Returns its argument.
 */
uint8_t QMB_CALL Set_Use_Vibrometer(uint8_t use);

/**
 * Reads the controller's indexes and counts into the record, and one value for each available entry into the arrays,
 * which need room for the counts below: um per volt, mm/s per volt, and kHz (on a serial port, the whole number in the
 * bandwidth's name). 0 stands for a unit that is not understood. A failure is recorded on a serial port only.
 */
bool QMB_CALL Initialize_Vibrometer_Pointer(Vibrometer_Settings_Record* settings, double* displacement_values,
                                            double* velocity_values, double* bandwidth_values);

/* The number of available entries, or -1 with the failure in the record. */
int32_t QMB_CALL Get_Vibrometer_Velocity_List_Count(Vibrometer_Settings_Record* settings);
int32_t QMB_CALL Get_Vibrometer_Velocity_Bandwidth_List_Count(Vibrometer_Settings_Record* settings);
/** Over TCP it allows 10 s for each answer. */
int32_t QMB_CALL Get_Vibrometer_Displacement_List_Count(Vibrometer_Settings_Record* settings);

/* These connect by their arguments, ip0 being the most significant byte, and touch no record. False: it failed. */
bool QMB_CALL Set_Vibrometer_Velocity_Index(int32_t index, int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0,
                                            uint8_t ip1, uint8_t ip2, uint8_t ip3);
bool QMB_CALL Set_Vibrometer_Bandwidth_Index(int32_t index, int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0,
                                             uint8_t ip1, uint8_t ip2, uint8_t ip3);
bool QMB_CALL Set_Vibrometer_Displacement_Index(int32_t index, int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0,
                                                uint8_t ip1, uint8_t ip2, uint8_t ip3);
/** Returns when the controller has accepted the command. */
bool QMB_CALL Autofocus_Vibrometer(int32_t port, int32_t baud, uint8_t use_tcp, uint8_t ip0, uint8_t ip1, uint8_t ip2,
                                   uint8_t ip3);

#ifdef __cplusplus
}
#endif

#endif
