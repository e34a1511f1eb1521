// The driver error codes by name. error_catalogue.cpp has their texts.
#pragma once

#include <cstdint>

#include "QMB_USB_Driver.h"
#include "common/load_state.h"

namespace qmb {
namespace Error {

enum Code : int32_t {
    // The level of amplification does not suit the signal.
    Integrator_Overvoltage = -5,
    TIA_Overvoltage_Positive = -4,
    TIA_Overvoltage_Negative = -3,
    TIA_Overvoltage_Both = -2,
    Amplification_Too_High = -1,
    None = 0,
    Amplification_Too_Low = 1,

    // Measurement and tester
    Generic = 2,
    Too_Many_Amplification_Loops = 3,
    Too_Many_Zero_Loops = 4,
    Ramp_Too_Fast = 5,
    Voltage_Conversion = 6,
    Download_Failed = 7,
    Clock_Loading = 8,
    Manual_Stop = 9,
    Read_Back_Failed = 10,
    Operating_System = 11,
    Drift_Not_Compensated = 12,
    Self_Calibration = 14,
    Current_Too_High_At_Last_Level = 15,
    Level_Must_Be_Reduced = 16,
    Pipeline_Timeout = 17,
    Incorrect_Measurement = 18,
    Output_3_Communication = 19,
    Delay_Period_Too_Short = 20,
    Pulse_Width_Too_Short = 21,
    Leakage_Soak_Too_Short = 22,
    Leakage_Time_Too_Short = 23,
    Field_DAC_Out_Of_Range = 24,
    Tickle_Voltage_Too_Low = 25,
    Hysteresis_Period_Too_Long = 26,
    Leakage_Period_Too_Long = 27,
    Pulse_Period_Too_Long = 28,
    Voltage_Too_High = 29,
    Accessory_Access_Failed = 30,
    Wrong_Accessory_Type = 31,
    HVI_Sample_Fault = 32,
    HVA_Voltage_Incorrect = 33,
    Wrong_HVI_Rating = 34,
    HVA_Wrong_Address = 35,
    Mux_1_Not_Present = 36,
    Mux_2_Not_Present = 37,
    HVI_Not_Configured = 38,
    Clock_Too_Long = 39,
    Hysteresis_Period_Too_Short = 40,
    Clock_Zero = 41,
    Delay_Too_Short = 42,
    Delay_Too_Long = 43,
    Too_Many_Points = 44,
    High_Voltage_Mode_Required = 45,
    No_Continuous_High_Voltage = 46,
    HVI_Not_Found = 47,
    Unsupported_Tester = 48,
    HVI_Configuration_Fault = 49,
    Voltage_Over_HVI_Rating = 50,
    Head_Not_In_Virtual_Ground = 51,
    I2C_Write = 52,
    I2C_Read = 53,
    Internal_Amplifier_Off = 54,
    Invalid_Internal_Amplifier = 55,
    Interlock_Open = 56,

    // Request parameters
    Soak_Too_Short = 60,
    Soak_Too_Long = 61,
    DC_Bias_Period_Too_Short = 62,
    DC_Bias_Period_Too_Long = 63,
    Waveform_Period_Too_Short = 64,
    Waveform_Period_Too_Long = 65,
    Waveform_Pulse_Too_Short = 66,
    Waveform_Pulse_Too_Long = 67,
    No_Reference_Element = 70,
    Range_Config_Unsupported = 71,
    Soak_Shorter_Than_Ramp = 72,
    Ramp_Offset_Excessive = 73,
    Corrected_Voltage_Too_High = 74,
    Integrator_Open_Point_Outside = 75,
    Sync_Start_Outside = 76,
    Sync_Stop_Outside = 77,
    Sync_Start_After_Stop = 78,

    // Accessory bus, current source, magnetoelectric fixture, amplifiers
    No_I2C_Bus = 80,
    Current_Source_V_Limit = 81,
    Current_Source_I_Limit = 82,
    Current_Source_FBias_1 = 83,
    Current_Source_FBias_2 = 84,
    Current_Source_Invalid_Command = 85,
    ME_Fixture_Invalid_Command = 86,
    Current_Source_Not_Attached = 87,
    ME_Fixture_Not_Attached = 88,
    Unknown_Board_Code = 89,
    Internal_References_Unavailable = 90,
    Amplifier_Range_Invalid = 91,
    Internal_HVI_Fault_1 = 92,
    Internal_HVI_Fault_2 = 93,
    Drive_Too_High_For_HVI = 94,
    Amplifier_Range_Not_Set = 95,

    // Multiplexers
    Mux_Invalid_Command = 96,
    Mux_Not_Found = 97,
    Mux_Open_Failed = 98,
    Mux_Read_Failed = 99,
    Mux_Write_Failed = 100,
    Mux_Reserved_1 = 101,
    Mux_Reserved_2 = 102,

    // ZELK II
    ZELK_Invalid_Command = 103,
    ZELK_Not_Found = 104,
    ZELK_Open_Failed = 105,
    ZELK_Read_Failed = 106,
    ZELK_Write_Failed = 107,
    ZELK_Empty_Reply = 108,

    // LCR meter
    LCR_Not_Responding = 110,
    LCR_Invalid_Command = 111,
    LCR_Internal_Write_Failed = 113,
    LCR_Internal_Read_Failed = 115,
    LCR_Start_Frequency = 116,
    LCR_Increment_Frequency = 117,
    LCR_Increment_Count = 118,
    LCR_Settling_Cycles = 119,
    LCR_End_Frequency = 120,
    LCR_Pulse_Delay_Too_Short = 121,
    LCR_Pulse_Delay_Too_Long = 122,
    LCR_Pulse_Too_Short = 123,
    LCR_Pulse_Too_Long = 124,

    // External high-voltage interface
    HVI_Watchdog_Reset = 130,
    HVI_Interlock_Active = 131,
    HVI_External_Fault_1 = 132,
    HVI_External_Fault_2 = 133,
    HVI_Unspecified = 134,

    // Temperature chamber
    Chamber_RS232_Busy = 145,
    Chamber_Over_Temperature = 146,
    Chamber_Set_Point_Too_High = 147,
    Chamber_Set_Point_Too_Low = 148,
    Chamber_Thermocouple_At_Vcc = 149,
    Chamber_Not_Attached = 150,
    Chamber_Open_Failed = 151,
    Chamber_Read_Failed = 152,
    Chamber_Write_Failed = 153,
    Chamber_Empty_Reply = 154,
    Chamber_Invalid_Command = 155,
    Chamber_Digital_Debug = 156,
    Chamber_Step_Count = 157,
    Chamber_Thermocouple_Open = 158,
    Chamber_Thermocouple_At_Ground = 159,
    Chamber_Not_Initialized = 177,
    Chamber_Memory_Locked = 178,
    Philtec_Unknown_Model = 179,
    Philtec_Not_Communicating = 180,

    // Matrix board
    Matrix_Invalid_Command = 160,
    Matrix_Not_Attached = 161,
    Matrix_Not_Configured = 162,
    Matrix_Status_Failed = 163,
    Matrix_In_Out_Relays_Failed = 165,
    Matrix_Bank_Relays_Failed = 166,
    Matrix_Memory_Read_Failed = 167,
    Matrix_Memory_Write_Failed = 168,
    Matrix_Internal_Write_Failed = 169,

    // Signal generator. Hosts know these two by number; they have no texts.
    SigGen_Not_Identified = 222,
    SigGen_Transfer_Failed = 9999,

    // Thermal accessory
    Thermal_Not_Attached = 170,
    Thermal_Open_Failed = 171,
    Thermal_Read_Failed = 172,
    Thermal_Write_Failed = 173,
    Thermal_Invalid_Command = 175,
    Thermal_Digital_Debug = 176,

    Impedance_Unsupported = 330,
};

} // namespace Error

inline Driver_Error_Record Error_Record{};
inline const Load_State Error_State{Error_Record};

/// Where the bus and accessory routines leave their outcome. The host sees it as the code of the error record.
inline int32_t& Last_Driver_Error = Error_Record.Code;

/// Leaves `code` in Last_Driver_Error and hands it on.
inline Error::Code Record_Error(Error::Code code)
{
    Last_Driver_Error = code;
    return code;
}

} // namespace qmb
