// The title, cause and remedy of every error code. Hosts show the titles as they stand, misspellings included.
#include <algorithm>
#include <functional>
#include <string_view>

#include "common/bytes.h"
#include "common/error.h"

namespace qmb {
namespace {

struct Error_Texts {
    Error::Code code;
    std::string_view title;
    std::string_view cause;
    std::string_view remedy;
};

// Causes that several codes share
constexpr std::string_view Not_Found = "The instrument was not found.";
constexpr std::string_view Not_Opened = "The instrument was found but could not be opened.";
constexpr std::string_view No_Reply = "The instrument's reply did not arrive.";
constexpr std::string_view Not_Sent = "The instrument did not take the command.";

// Remedies that several codes share
constexpr std::string_view Contact_Vantrel =
    "The user should not encounter this error.  If this error appears please contact Vantrel Technologies immediately. "
    "\r\n\r\nWhen contacting KVT, please provide a DataSet that includes an instance of the Task with an error "
    "measurement. ";
constexpr std::string_view Lower_Amplification =
    "Lower the amplification level, or switch Auto-amplification on, and measure again.";
constexpr std::string_view Reduce_Signal = "Check the sample for a short circuit. Otherwise reduce its signal: lower "
                                           "the voltage, lengthen the period or use a smaller sample.";
constexpr std::string_view Restart_Tester =
    "Check the tester's USB cable. Stop Orvian, switch the tester off and on, and start Orvian again. If the error "
    "stays, please contact Vantrel with a DataSet that includes the failed Task.";
constexpr std::string_view Check_Sample_Leakage =
    "Check the sample for leakage, shield it from light and noise, and check its cables. Measure with the sample "
    "disconnected to tell its faults from the tester's.";
constexpr std::string_view Lengthen_Time = "Enter a longer time and run the Task again.";
constexpr std::string_view Shorten_Time = "Enter a shorter time and run the Task again.";
constexpr std::string_view Lower_Voltage = "Lower the voltage, or select an amplifier that is rated for it.";
constexpr std::string_view Check_Accessory = "Check that the accessory is switched on and that its cable to the tester "
                                             "is seated, then do a Hardware Refresh (<Alt-W>).";
constexpr std::string_view Check_USB_Accessory =
    "Check that the instrument is switched on, that its USB cable is seated and that no other program uses it, then do "
    "a Hardware Refresh (<Alt-W>).";
constexpr std::string_view Check_Amplifier =
    "Check that the amplifier and its High Voltage Interface are switched on and connected to the selected channel, "
    "then do a Hardware Refresh (<Alt-W>).";
constexpr std::string_view Inspect_Sample =
    "Switch the high voltage off and let the sample discharge before touching it. Inspect the sample and its fixture "
    "for breakdown or arcing, and test it at a low voltage before going on.";
constexpr std::string_view Close_Interlock =
    "Close the safety enclosure, check the interlock cable, and run the Task again.";
constexpr std::string_view Choose_Point = "Choose a point between the first and the last point of the measurement.";
constexpr std::string_view Check_DAC_Value = "Enter a value within the instrument's range. If it is, the instrument's "
                                             "calibration may be lost: please contact Vantrel.";
constexpr std::string_view Correct_Sweep = "Correct the sweep's settings and run it again.";
constexpr std::string_view Check_Sensor =
    "Check the displacement sensor's power and its RS232 cable, then do a Hardware Refresh (<Alt-W>).";
constexpr std::string_view Check_Thermocouple =
    "Switch the heater off and let it cool. Check the thermocouple and its connector before heating again.";
constexpr std::string_view Use_Other_Tester = "Run the Task without this setting, or on a tester that supports it.";

constexpr Error_Texts Unassigned{
    .title = "Unspecified Error",
    .remedy = "This error value is not assigned.  The user should not encounter this error.  If this error appears "
              "please contact Vantrel Technologies immediately. \r\n\r\nWhen contacting KVT, please provide a DataSet "
              "that includes an instance of the Task with an error measurement. "};

constexpr Error_Texts Catalogue[] = {
    {Error::Integrator_Overvoltage, "OVERVOLTAGE of INTEGRATOR output in either directions", "",
     "The sample is too large for the selected amplification level on the last measurement while Auto-amplification "
     "was turned off.  The tester can adjust for this error but must be in Auto-amplification to do so.  Please put "
     "the system into Auto-amplification and re-run the test. \nThen, you may switch Auto-amplification off once the "
     "proper amplification level is known."},
    {Error::TIA_Overvoltage_Positive, "TIA Output Overvoltage in the Positive Direction",
     "The sample's current is too large for the amplification level.", Lower_Amplification},
    {Error::TIA_Overvoltage_Negative, "TIA Output Overvoltage in the Negative Direction",
     "The sample's current is too large for the amplification level.", Lower_Amplification},
    {Error::TIA_Overvoltage_Both, "TIA Output Overvoltage in both Directions",
     "The sample's current is too large for the amplification level.", Lower_Amplification},
    {Error::Amplification_Too_High, "Amplification Level Too High",
     "The system needs to lower the Amplfication Level, but cannot. ",
     "The test system has determined that it is at too high an amplification level for the size of the sample and "
     "cannot lower its amplification level to match the sample.  One possible reason is that the test system is "
     "already at its lowest amplification level and cannot go any lower.  Another possibility is that the test system "
     "is in manual amplification mode and is not allowed to change its amplification automatically.  Put the system in "
     " Auto-amplification or manually lower the amplification level yourself.  "},
    {Error::None, "Valid Data", "", ""},
    {Error::Amplification_Too_Low, "Amplification Too Low", "The signal is too small for the amplification level.",
     "Raise the amplification level, or switch Auto-amplification on. If the signal stays small, check the contacts to "
     "the sample."},
    {Error::Generic, "Generic Error", "", Restart_Tester},
    {Error::Too_Many_Amplification_Loops, "Acquisition Exceeded the \"MAX_NUMBER_OF_AMPX_LOOPS\" Count",
     "This error is more likely to be seen by the user than Error 1",
     "The Corrintex test system has attempted to make the measurement a number of times while adjusting the "
     "amplification level.  Each attempt failed for one reason or another.  The best approach is to try the "
     "measurement again one more time.  If the second attempt is also unsuccessful, the sample cannot be measured. "},
    {Error::Too_Many_Zero_Loops, "The Tester Exceeded \"MAX_NUMBER_OF_ZERO_LOOPS\" during zeroing",
     "The sample's signal drifts more than the tester can trim away.", Check_Sample_Leakage},
    {Error::Ramp_Too_Fast, "RAMP_RATE_VS_MEASURE_PERIOD_ERROR_CODE->Test Period is too fast for the sample size.",
     "The drive cannot ramp this fast at the amplification level that the sample needs.", Lengthen_Time},
    {Error::Voltage_Conversion, "A Math Error has Occurred While Converting the Assigned Voltage to a Binary Value",
     "The voltage has no code in the range of the drive.", Lower_Voltage},
    {Error::Download_Failed, "AWFG Communication Error", "The measurement could not be sent to the tester.",
     Restart_Tester},
    {Error::Clock_Loading, "An Error Loading Clocks has Occurred", "", Restart_Tester},
    {Error::Manual_Stop, "Manual STOP", "User manually stopped the test execution. Data are not valid",
     "User manually stopped the test execution. Data are not valid"},
    {Error::Read_Back_Failed, "A Communication Error with the Oscilloscope.",
     "The measured data could not be read from the tester.", Restart_Tester},
    {Error::Operating_System, "A Request to the Windows OS has Generated an Error.", "", Restart_Tester},
    {Error::Drift_Not_Compensated, "The System Cannot Compensate for Sample-Induced Measurement Drift.",
     "The sample's signal drifts more than the tester can trim away.", Check_Sample_Leakage},
    {Error::Self_Calibration, "Test System Would Not Self-Calibrate Prior to a Measurement.", "", Restart_Tester},
    {Error::Current_Too_High_At_Last_Level, "Sample Current Too High with Amplification Level at Minimum.", "",
     Reduce_Signal},
    {Error::Level_Must_Be_Reduced, "Amplification Level must be Manually Reduced to Successfully Measure.", "",
     Lower_Amplification},
    {Error::Pipeline_Timeout, "The Oscilloscope Timed Out Clearing the Pipeline.", "", Restart_Tester},
    {Error::Incorrect_Measurement, "The Oscilloscope Reports an Incorrect Measurement.", "", Restart_Tester},
    {Error::Output_3_Communication, "A Communications Error to Output 3 is Reported.", "", Restart_Tester},
    {Error::Delay_Period_Too_Short, "Delay Period too Short", "", Lengthen_Time},
    {Error::Pulse_Width_Too_Short, "Requested Pulse Width is too Short", "", Lengthen_Time},
    {Error::Leakage_Soak_Too_Short, "Requested Leakage Soak Time is too Short", "", Lengthen_Time},
    {Error::Leakage_Time_Too_Short, "Requested Leakage Measurement Time is too Short", "", Lengthen_Time},
    {Error::Field_DAC_Out_Of_Range, "Requested FLX DAC Voltage out of range", "",
     "Enter a voltage within the range of the DAC."},
    {Error::Tickle_Voltage_Too_Low, "Requested Tickle Voltage is too Low",
     "The tickle voltage is below what the drive can resolve.", "Enter a larger tickle voltage."},
    {Error::Hysteresis_Period_Too_Long, "Requested Hysteresis Period is too Long", "",
     "The maximum hysteresis period for a Corrintex Zet, Corrintex Solvane, Corrintex Solvane II, Corrintex MV II, "
     "Corrintex Benchcenter or KV9100 tester is 30 seconds (30000 ms).  The maximum hysteresis period for a Corrintex "
     "MV is 10 seconds (10000 ms).  The maximum period for an KV41A is approximately 600 ms.  The maximum period for "
     "an KV41B is 8 seconds.  "},
    {Error::Leakage_Period_Too_Long, "Requested Leakage Period is too Long", "", Shorten_Time},
    {Error::Pulse_Period_Too_Long, "Requested Pulse Period is too Long", "", Shorten_Time},
    {Error::Voltage_Too_High, "Requested Voltage Too High", "", Lower_Voltage},
    {Error::Accessory_Access_Failed, "Access to an Accessory Instrument Failed During Acquisition.", "",
     Check_Accessory},
    {Error::Wrong_Accessory_Type, "Accessory Instrument of the Wrong Type.", "", Check_Accessory},
    {Error::HVI_Sample_Fault, "The HVI Detected a Sample Fault During a Test.  Sample may be Damaged.",
     "The sample drew too much current and the high voltage was cut off.", Inspect_Sample},
    {Error::HVA_Voltage_Incorrect, "Requested HVA Voltage Incorrect.", "", Lower_Voltage},
    {Error::Wrong_HVI_Rating, "Wrong HVI Rating on the Requested Port.", "", Check_Amplifier},
    {Error::HVA_Wrong_Address, "HVA Reponded with Incorrect Address.", "", Check_Amplifier},
    {Error::Mux_1_Not_Present, "Mux not Present on Specified COMM Port.", "", Check_Accessory},
    {Error::Mux_2_Not_Present, "Mux not Present on Specified COMM Port.", "", Check_Accessory},
    {Error::HVI_Not_Configured, "HVI Found but not Configured - Do Hardware Refresh (<Alt-W>)", "", Check_Amplifier},
    {Error::Clock_Too_Long, "Requested measurement clock is too long.", "", Shorten_Time},
    {Error::Hysteresis_Period_Too_Short,
     "The Requested Period for the Hysteresis Loop is Too Short by a Factor of at Least 5.", "", Lengthen_Time},
    {Error::Clock_Zero, "Requested clock for the measurement was zero.", "", Lengthen_Time},
    {Error::Delay_Too_Short, "The requested delay period is too short.", "", Lengthen_Time},
    {Error::Delay_Too_Long, "The requested delay period is too long.", "", Shorten_Time},
    {Error::Too_Many_Points, "Too many test points were requested by Orvian.",
     "The tester's memory cannot hold this many points.", "Use fewer points."},
    {Error::High_Voltage_Mode_Required, "The test must be executed in High Voltage mode.", "",
     "You are using an KV41B with an external High Voltage Amplifier but no High Voltage Interface.  Orvian knows this "
     "because you have attached an ID Module for an HVA to the KV41B without attaching an HVI.  In this situation, the "
     "HVA is always connected  to the DRIVE output and the sample is always connected to the output of the HVA.  "
     "Consequently, you must be in the High Voltage mode to make measurements and prevent overvoltage application to "
     "the sample. \r\n\r\nTo make high voltage measurements, press the 'SET AMPLIFIER' button and select 'EXTERNAL "
     "HIGH VOLTAGE'. \r\n\r\nTo make low voltage measurements, 1) select 'INTERNAL VOLTAGE SOURCE', 2) disconnect the "
     "HVA from the DRIVE and the sample, and 3) disconnect the ID Module from the KV41B I2C port. "},
    {Error::No_Continuous_High_Voltage, "No Continuous High-Voltage KV41B Signal",
     "This tester cannot hold a high voltage outside a measurement.", Use_Other_Tester},
    {Error::HVI_Not_Found, "HVI Not Found", "", Check_Amplifier},
    {Error::Unsupported_Tester, "Tester Found, but not supported in current Orvian software.  Update Orvian software",
     "Tester Found, but not supported in current Orvian software.  Update Orvian software",
     "The driver has found a Tester with an unsupported Device Version (BCD).Orvian software should be updated."},
    {Error::HVI_Configuration_Fault, "The HVI detected a fault during configuration.", "", Check_Amplifier},
    {Error::Voltage_Over_HVI_Rating, "Requested Voltage too high for the HVI or MUX Rating", "", Lower_Voltage},
    {Error::Head_Not_In_Virtual_Ground, "KV41A Test Head not in Virtual Ground Mode", "",
     "Set the test head to Virtual Ground mode and run the Task again."},
    {Error::I2C_Write, "Tester I2C Bus Write Error",
     "An I2C error occurred on the QMB microprocessor while writing an I2C packet.",
     "The tester attempted to write to its I2C bus and failed.  Try stopping Orvian, resetting the tester, and then "
     "re-starting Orvian. If the same problem still exists, please contact Vantrel.\r\n\r\nWhen contacting KVT, please "
     "provide a DataSet that includes an instance of the Task with an error measurement. "},
    {Error::I2C_Read, "Tester I2C Bus Read Error",
     "An I2C error occurred on the QMB microprocessor while reading an I2C buffer.",
     "The tester attempted to read data from the I2C bus which failed.  Try stopping Orvian, resetting the tester, and "
     "then re-starting Orvian. If the same problem still exists, please contact Vantrel.\r\n\r\nWhen contacting KVT, "
     "please provide a DataSet that includes an instance of the Task with an error measurement. "},
    {Error::Internal_Amplifier_Off, "Internal HV Amplifier is OFF", "",
     "Check that the internal amplifier has power, then do a Hardware Refresh (<Alt-W>)."},
    {Error::Invalid_Internal_Amplifier, "Invalid Internal I2C Amplifier Module",
     "The internal amplifier did not answer as expected.", Restart_Tester},
    {Error::Interlock_Open, "Tester Safety Interlock is Open", "High voltage is blocked while the interlock is open.",
     Close_Interlock},
    {Error::Soak_Too_Short, "Requested soak period is too short.", "", Lengthen_Time},
    {Error::Soak_Too_Long, "Requested soak period is too long.", "", Shorten_Time},
    {Error::DC_Bias_Period_Too_Short, "Requested DC Bias period is too short.", "", Lengthen_Time},
    {Error::DC_Bias_Period_Too_Long, "Requested DC Bias period is too long.", "", Shorten_Time},
    {Error::Waveform_Period_Too_Short, "Requested Waveform Task Square Wave period is too short.", "", Lengthen_Time},
    {Error::Waveform_Period_Too_Long, "Requested Waveform Task Square Wave period is too long.", "", Shorten_Time},
    {Error::Waveform_Pulse_Too_Short, "Requested Waveform Task Pulse Width period is too short.", "", Lengthen_Time},
    {Error::Waveform_Pulse_Too_Long, "Requested Waveform Task Pulse Width period is too long.", "", Shorten_Time},
    {Error::No_Reference_Element, "No Reference Capacitor or Resistor", "", Use_Other_Tester},
    {Error::Range_Config_Unsupported, "RmodeLow not enabled for this tester.", "", Use_Other_Tester},
    {Error::Soak_Shorter_Than_Ramp, "Requested Leakage soak period is shorter than the ramp time.", "", Lengthen_Time},
    {Error::Ramp_Offset_Excessive, "One or more ramp levels is producing excessive bias", "",
     "One or more return signal ramp levels produce a drive bias that is out of range.  This is a significant hardware "
     "problem.  Please contact Vantrel Technologies immediately."},
    {Error::Corrected_Voltage_Too_High, "DRIVE offset correction plus requested voltage is too high.", "",
     Lower_Voltage},
    {Error::Integrator_Open_Point_Outside, "The requested Integrator Open Point exceeds the boundaries of the test.",
     "", Choose_Point},
    {Error::Sync_Start_Outside, "The requested Sync Start Point exceeds the boundaries of the test.", "", Choose_Point},
    {Error::Sync_Stop_Outside, "The requested Sync Stop Point exceeds the boundaries of the test.", "", Choose_Point},
    {Error::Sync_Start_After_Stop, "The requested Sync Stop Point exceeds the Sync Stop Point.",
     "The Sync Start Point lies after the Sync Stop Point.", "Choose a start point before the stop point."},
    {Error::No_I2C_Bus, "An I2C call was attempted on a tester which does not support I2C", "", Contact_Vantrel},
    {Error::Current_Source_V_Limit, "An math error has occurred in the CS7.3 V-Limit DAC",
     "The value has no code in the range of the DAC.", Check_DAC_Value},
    {Error::Current_Source_I_Limit, "An math error has occurred in the CS7.3 I-Limit DAC",
     "The value has no code in the range of the DAC.", Check_DAC_Value},
    {Error::Current_Source_FBias_1, "An math error has occurred in the CS7.3 FBIAS1 DAC",
     "The value has no code in the range of the DAC.", Check_DAC_Value},
    {Error::Current_Source_FBias_2, "An math error has occurred in the CS7.3 FBIAS2 DAC",
     "The value has no code in the range of the DAC.", Check_DAC_Value},
    {Error::Current_Source_Invalid_Command, "An invalid command has been sent to the CS7.3", "", Contact_Vantrel},
    {Error::ME_Fixture_Invalid_Command, "An invalid command has been sent to the ME Test Fixture", "", Contact_Vantrel},
    {Error::Current_Source_Not_Attached, "A CS7.3 Current Source is not attached.", "", Check_Accessory},
    {Error::ME_Fixture_Not_Attached, "An ME Test Fixture is not attached.", "", Check_Accessory},
    {Error::Unknown_Board_Code, "There is no Accessory Model defined for the requested Accessory EEProm Code.", "",
     Contact_Vantrel},
    {Error::Internal_References_Unavailable, "Internal Reference Elements Not Available.", "", Use_Other_Tester},
    {Error::Amplifier_Range_Invalid, "Requested Internal amp level is out of range ", "",
     "Choose one of the ranges that the internal amplifier has."},
    {Error::Internal_HVI_Fault_1,
     "The Internal 500V HVI Detected a Sample Fault During a Test.  Sample may be Damaged.",
     "The sample drew too much current and the high voltage was cut off.", Inspect_Sample},
    {Error::Internal_HVI_Fault_2,
     "The Internal 500V HVI Detected a Sample Fault During a Test.  Sample may be Damaged.",
     "The sample drew too much current and the high voltage was cut off.", Inspect_Sample},
    {Error::Drive_Too_High_For_HVI, "The External HVI input cannot withstand the requested drive voltage.", "",
     Lower_Voltage},
    {Error::Amplifier_Range_Not_Set, "Internal amp level failed to be set correctly.",
     "The internal amplifier did not answer as expected.", Restart_Tester},
    {Error::Mux_Invalid_Command, "Q9315X received an invalid command", "", Contact_Vantrel},
    {Error::Mux_Not_Found, "Q9315X not communicating on the USB bus.", Not_Found, Check_USB_Accessory},
    {Error::Mux_Open_Failed, "Q9315X not communicating on the USB bus.", Not_Opened, Check_USB_Accessory},
    {Error::Mux_Read_Failed, "Q9315X not communicating on the USB bus.", No_Reply, Check_USB_Accessory},
    {Error::Mux_Write_Failed, "Q9315X not communicating on the USB bus.", Not_Sent, Check_USB_Accessory},
    {Error::Mux_Reserved_1, "Unspecified Error - Reserved for Q9315X mux", "", Contact_Vantrel},
    {Error::Mux_Reserved_2, "Unspecified Error - Reserved for Q9315X mux", "", Contact_Vantrel},
    {Error::ZELK_Invalid_Command, "Invalid command sent to the ZELK II Test Fixture.",
     "The command is unknown, or one of its values is out of range.",
     "Check the values that were entered. If they are in range, please contact Vantrel."},
    {Error::ZELK_Not_Found, "ZELK II not communicating on the USB bus.", Not_Found, Check_USB_Accessory},
    {Error::ZELK_Open_Failed, "ZELK II not communicating on the USB bus.", Not_Opened, Check_USB_Accessory},
    {Error::ZELK_Read_Failed, "ZELK II not communicating on the USB bus.", No_Reply, Check_USB_Accessory},
    {Error::ZELK_Write_Failed, "ZELK II not communicating on the USB bus.", Not_Sent, Check_USB_Accessory},
    {Error::ZELK_Empty_Reply, "ZELK II Error: RS232 read data received 0 bytes",
     "The displacement sensor did not answer.", Check_Sensor},
    {Error::LCR_Not_Responding, "The 5521 LCR is not responding.", "", Check_Accessory},
    {Error::LCR_Invalid_Command, "The 5521 LCR received an invalid commmand.", "", Contact_Vantrel},
    {Error::LCR_Internal_Write_Failed, "5521 LCR Error - Internal I2C Write Failed", "", Check_Accessory},
    {Error::LCR_Internal_Read_Failed, "5521 LCR Error - Internal I2C Read Failed", "", Check_Accessory},
    {Error::LCR_Start_Frequency, "5521 LCR Error - Start Frequency out of Range", "", Correct_Sweep},
    {Error::LCR_Increment_Frequency, "5521 LCR Error - Increment Frequency out of range", "", Correct_Sweep},
    {Error::LCR_Increment_Count, "5521 LCR Error - Number of Frequency Increments out of range", "", Correct_Sweep},
    {Error::LCR_Settling_Cycles, "5521 LCR Error - Number of Settling Time Cycles out of range", "", Correct_Sweep},
    {Error::LCR_End_Frequency, "5521 LCR Error - End Frequency Out of Range", "", Correct_Sweep},
    {Error::LCR_Pulse_Delay_Too_Short, "5521 LCR Error - Pulse function Delay Time below minimum range.", "",
     Lengthen_Time},
    {Error::LCR_Pulse_Delay_Too_Long, "5521 LCR Error - Pulse function Delay Time above maximum range.", "",
     Shorten_Time},
    {Error::LCR_Pulse_Too_Short, "5521 LCR Error - Pulse function Pulse Time below minimum range.", "", Lengthen_Time},
    {Error::LCR_Pulse_Too_Long, "5521 LCR Error - Pulse function Pulse Time above maximum range.", "", Shorten_Time},
    {Error::HVI_Watchdog_Reset, "External HVI faulted due to Watchdog Reset.", "", Check_Amplifier},
    {Error::HVI_Interlock_Active, "External HVI faulted due to Active Safety Interlock",
     "High voltage is blocked while the interlock is open.", Close_Interlock},
    {Error::HVI_External_Fault_1, "The External HVI Detected a Sample Fault During a Test.  Sample may be Damaged.",
     "The sample drew too much current and the high voltage was cut off.", Inspect_Sample},
    {Error::HVI_External_Fault_2, "The External HVI Detected a Sample Fault During a Test.  Sample may be Damaged.",
     "The sample drew too much current and the high voltage was cut off.", Inspect_Sample},
    {Error::HVI_Unspecified, "Unspecified External HVI Error", "", Check_Amplifier},
    {Error::Chamber_RS232_Busy, "Thermex 77TX RS232 Bus is busy.", "The displacement sensor did not finish its answer.",
     Check_Sensor},
    {Error::Chamber_Over_Temperature, "Thermex 77TX current temperature is over limit.", "",
     "Switch the heater off and let the chamber cool. Check the thermocouple and the PID gains before heating again."},
    {Error::Chamber_Set_Point_Too_High, "Thermex 77TX requested temperature is over limit.", "",
     "Enter a lower temperature."},
    {Error::Chamber_Set_Point_Too_Low, "Thermex 77TX requested temperature is under limit.", "",
     "Enter a higher temperature."},
    {Error::Chamber_Thermocouple_At_Vcc, "Thermex 77TX Chamber thermocouple is shorted to Vcc",
     "The temperature cannot be measured.", Check_Thermocouple},
    {Error::Chamber_Not_Attached, "Thermex 77TX Error: Device not attached on USB bus.", Not_Found,
     Check_USB_Accessory},
    {Error::Chamber_Open_Failed, "Thermex 77TX Error: Device failed to open for USB communication.", Not_Opened,
     Check_USB_Accessory},
    {Error::Chamber_Read_Failed, "Thermex 77TX Error: USB communication Read Access Timeout.",
     "The instrument's reply did not arrive, or its motor did not come to a stop.", Check_USB_Accessory},
    {Error::Chamber_Write_Failed, "Thermex 77TX Error: USB communication Write Access Timeout.", Not_Sent,
     Check_USB_Accessory},
    {Error::Chamber_Empty_Reply, "Thermex 77TX Error: USB read data received 0 bytes",
     "The displacement sensor or the calibration memory did not answer.", Check_Sensor},
    {Error::Chamber_Invalid_Command, "Thermex 77TX Error: Unknown command set to Thermex 77TX.",
     "The command is unknown, or one of its values is out of range.",
     "Check the values that were entered. If they are in range, please contact Vantrel."},
    {Error::Chamber_Digital_Debug, "Thermex 77TX Error: Digital debug error", "", Contact_Vantrel},
    {Error::Chamber_Step_Count, "Thermex 77TX Error: Requested Step count exceeds limits.", "",
     "Enter a step count within the motor's range."},
    {Error::Chamber_Thermocouple_Open, "Thermex 77TX Chamber thermocouple is open circuit",
     "The temperature cannot be measured.", Check_Thermocouple},
    {Error::Chamber_Thermocouple_At_Ground, "Thermex 77TX Chamber thermocouple is shorted to Ground.",
     "The temperature cannot be measured.", Check_Thermocouple},
    {Error::Matrix_Invalid_Command, "KVT 8876 Error: Unknown/Invalid command set to KVT 8876.", "", Contact_Vantrel},
    {Error::Matrix_Not_Attached, "KVT 8876 Error: Not attached on the I2C Bus.", "", Check_Accessory},
    {Error::Matrix_Not_Configured, "KVT 8876 Error: Access without previous configuration.", "", Check_Accessory},
    {Error::Matrix_Status_Failed, "KVT 8876 Error: I2C command Read Status failed.", "", Check_Accessory},
    {Error::Matrix_In_Out_Relays_Failed, "KVT 8876 Error: I2C command Set Inx Outx Relays failed.", "",
     Check_Accessory},
    {Error::Matrix_Bank_Relays_Failed, "KVT 8876 Error: I2C command Set BankX BufX Relays failed.", "",
     Check_Accessory},
    {Error::Matrix_Memory_Read_Failed, "KVT 8876 Error: I2C command Read EEData failed.", "", Check_Accessory},
    {Error::Matrix_Memory_Write_Failed, "KVT 8876 Error: I2C command Write EEData failed.", "", Check_Accessory},
    {Error::Matrix_Internal_Write_Failed, "KVT 8876 Error: I2C command Write Internal I2C failed.", "",
     Check_Accessory},
    {Error::Thermal_Not_Attached, "KVT 7754 Error: Device not attached on USB bus.", Not_Found, Check_USB_Accessory},
    {Error::Thermal_Open_Failed, "KVT 7754 Error: Device failed to open for USB communication.", Not_Opened,
     Check_USB_Accessory},
    {Error::Thermal_Read_Failed, "KVT 7754 Error: USB communication Read Access Timeout.", No_Reply,
     Check_USB_Accessory},
    {Error::Thermal_Write_Failed, "KVT 7754 Error: USB communication Write Access Timeout.", Not_Sent,
     Check_USB_Accessory},
    {Error::Thermal_Invalid_Command, "KVT 7754 Error: Unknown command set to Thermex 77TX.", "", Contact_Vantrel},
    {Error::Thermal_Digital_Debug, "KVT 7754 Error: Digital IO debugging failure.", "", Contact_Vantrel},
    {Error::Chamber_Not_Initialized,
     "Thermex77TX Error: The attached Thermex 77TX is not initialized. Do Hardware Refresh (<Alt-W>)", "",
     Check_USB_Accessory},
    {Error::Chamber_Memory_Locked,
     "Thermex77TX Error: The Thermex 77TX EEProm lockout is active and cannot write calibration data", "",
     "Release the write lockout of the calibration memory and write again."},
    {Error::Philtec_Unknown_Model, "Thermex77TX Error: Philtec Sensor is unrecognized model.", "",
     "Connect a supported sensor, then do a Hardware Refresh (<Alt-W>)."},
    {Error::Philtec_Not_Communicating, "Thermex77TX Error: Philtec Sensor is not communicating through RS232.",
     "The displacement sensor did not answer.", Check_Sensor},
    {Error::Impedance_Unsupported, "Impedance Task will not run on this model tester.",
     "Impedance Task will not run on this model tester.",
     "The Impedance Task will run only on Corrintex MV II Rev F or Higher, Corrintex Solvane II, Tandemix II or VStiK "
     "Rev F or HigherCorrintex tester revision can be found in the Tester Interface Board entryunder Peekview->Tester "
     "Info/Acc. Read/Read Sensor->Tester Info"},
};

static_assert(std::ranges::adjacent_find(Catalogue, std::greater_equal{}, &Error_Texts::code) == std::end(Catalogue),
              "the rows are in order of their codes, and no code has two");

} // namespace
} // namespace qmb

using namespace qmb;

Driver_Error_Record* QMB_CALL Get_Driver_Error(int32_t code)
{
    const auto* const row = std::ranges::find(Catalogue, code, &Error_Texts::code);
    const Error_Texts& texts = row != std::end(Catalogue) ? *row : Unassigned;
    Error_Record.Code = code;
    Copy_Text(Error_Record.Title, texts.title);
    Copy_Text(Error_Record.Cause, texts.cause);
    Copy_Text(Error_Record.Remedy, texts.remedy);
    return &Error_Record;
}

void QMB_CALL Clear_Driver_Error()
{
    Get_Driver_Error(Error::None);
}
