/*
 * The laser vibrometer's interface in QMB_USB_Driver: REV-500 and RAZ-E-110 controllers over a serial port, TCP or UDP.
 *
 * Calling     Every function has an undecorated name and the C calling convention. bool is one byte.
 * Threads     Call from one thread at a time, whatever the handle.
 * Errors      A function returns a status unless it says otherwise: VibStatusSuccess, another VibStatus, or the number
 *             in the controller's error reply (1 to 24 firmware errors, 25 write lock, 26 permission,
 *             27 configuration). VibLastCommunicationStatus gives its text. After a failure an output is as it was,
 *             unless the function says otherwise.
 * Handles     Communications, payloads and acquisitions are numbered apart, each from 1. 0 is never a handle, and the
 *             number of a closed one is given out again.
 * Ownership   What the host passes stays the host's and is touched only during the call.
 * Texts       UTF-8, ended by a zero. A size is that of the whole buffer, in bytes.
 */
#ifndef VIB_H
#define VIB_H

#include <stdbool.h>
#include <stdint.h>

#ifdef _WIN32
#define VIB_CALL __cdecl
#else
#define VIB_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Status ====================================================================================================== */

enum VibStatus {
    VibStatusSuccess = 0,
    VibStatusUnknownSoftwareError = 2000,  /**< Any failure without a code of its own; see its text. */
    VibStatusLogicError = 2001,            /**< The device or the handle's state does not allow the call. */
    VibStatusInvalidArgument = 2002,       /**< A null pointer, an unknown handle or item, an unsendable text. */
    VibStatusRangeError = 2003,            /**< A buffer or a count does not fit. */
    VibStatusSystemError = 2004,           /**< The port or the socket failed, or the controller hung up. */
    VibStatusBadCast = 2005,               /**< The samples do not fit the type asked for. */
    VibStatusBadAlloc = 2006,              /**< Out of memory. */
    VibStatusBufferOverflow = 2007,        /**< Samples came faster than they were read. */
    VibStatusTimeout = 2008,               /**< No answer in time. The handle stays usable. */
    VibStatusInvalidResponseFormat = 2009, /**< The answer makes no sense. If it persists, close and open again. */
    VibStatusWrongPayloadType = 2010,      /**< The value has another type than the one asked for. */
    VibStatusRuntimeError = 2011           /**< The device's set-up or its stream cannot be used. */
};

/** The text of the last status that any function returned, cut to fit: "Success", or what went wrong. */
void VIB_CALL VibLastCommunicationStatus(char* text, uint32_t size);

/* ==== Communications ============================================================================================== */

/*
 * Opening asks the controller for its name and its devices; *communication is 0 after a failure. timeoutMs limits the
 * wait for each answer, now and later. Resolving a host and connecting to it take as long as the system allows.
 */

/** port is the system's name, such as "COM3". The line has 8 data bits, no parity and one stop bit. */
int32_t VIB_CALL VibOpenSerialCommunication(int32_t* communication, const char* port, int32_t baudRate,
                                            int32_t timeoutMs);
/** host is a name or an IPv4 address. The controller listens on port 60100. */
int32_t VIB_CALL VibOpenTcpEthernetCommunication(int32_t* communication, const char* host, int32_t timeoutMs);
int32_t VIB_CALL VibOpenUdpEthernetCommunication(int32_t* communication, const char* host, int32_t timeoutMs);
/** Sends nothing, and ignores an unknown handle. Payloads received on the communication stay valid. */
void VIB_CALL VibCloseCommunication(int32_t communication);

/** The controller's address in dotted form, cut to fit. Empty for a serial port or an unknown handle. */
void VIB_CALL VibDeviceIPAddress(int32_t communication, char* address, uint32_t size);

/*
 * A controller is a set of devices, each addressed by its type and its number among those of that type, from 0. Device
 * types and command numbers are the controller's own, as its maker's command reference lists them; the library passes
 * them on as they are, and these two functions tell what a controller has. Those that the library itself uses:
 *
 *     {1, 0}   the controller: 32 its device list, 816 among its commands when it streams over TCP
 *     any      34 the device's commands
 *     {2, 0}   64 autofocus
 *     {7, 0}   the velocity decoder: 10 its ranges, 18 its bandwidths (item lists), 796 1 when it drives the output
 *     {9, 0}   the displacement decoder: 10 its ranges (an item list), 796 as above
 *     {18, 0}  the acquisition interface: 592 its data format, 978 its active channels
 *
 * Before a hysteresis it also sets {7, 0} 20 (over TCP) or 558 (over a serial port), and {9, 0} 558 and 700.
 *
 * The tester side's Vibrometer_Settings_Record (QMB_USB_Driver.h) reads the lists of {7, 0} 10 and 18 and {9, 0} 10.
 */
/** Whether the controller has that device. */
int32_t VIB_CALL VibHasDevice(int32_t communication, int32_t deviceType, int32_t deviceNumber, bool* installed);
/** A device is asked for its commands once for each communication. */
int32_t VIB_CALL VibHasCommand(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                               bool* supported);

/* ==== Single values =============================================================================================== */

/* Values are not converted: a command of another type gives VibStatusWrongPayloadType. */
int32_t VIB_CALL VibSendGetFloat(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 float* value);
int32_t VIB_CALL VibSendGetInt16(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int16_t* value);
int32_t VIB_CALL VibSendGetInt32(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int32_t* value);
/** A text that does not fit with its zero gives VibStatusRangeError. */
int32_t VIB_CALL VibSendGetString(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                  char* text, uint32_t size);
/** The device information of a command, where that is a pair of 16-bit limits. */
int32_t VIB_CALL VibSendGetDevInfoRange(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                        int32_t command, int16_t* first, int16_t* second);

/* Success means that the controller acknowledged the value. */
int32_t VIB_CALL VibSendSetFloat(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 float value);
int32_t VIB_CALL VibSendSetInt16(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int16_t value);
int32_t VIB_CALL VibSendSetInt32(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int32_t value);
/** A controller that speaks ISO-8859-1 gets the text in that; a character it lacks gives VibStatusInvalidArgument. */
int32_t VIB_CALL VibSendSetString(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                  const char* text);

/* ==== Item lists ================================================================================================== */

/*
 * An item list is a setting whose value is one of several named items, such as a range. The names are read once for
 * each communication and compared exactly. Several names come separated by commas. A text that does not fit with its
 * zero gives VibStatusRangeError.
 */
int32_t VIB_CALL VibItemListGetAllItems(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                        int32_t command, char* names, uint32_t size);
/** The items that can be selected now. */
int32_t VIB_CALL VibItemListGetAvailableItems(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                              int32_t command, char* names, uint32_t size);
int32_t VIB_CALL VibItemListGetCurrentItem(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                           int32_t command, char* name, uint32_t size);
/** *available is false after a failure. */
int32_t VIB_CALL VibItemListIsItemAvailable(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                            int32_t command, const char* name, bool* available);
/** A name that is not in the list gives VibStatusInvalidArgument. */
int32_t VIB_CALL VibItemListSetCurrentItem(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                           int32_t command, const char* name);

/* ==== Commands with payloads ====================================================================================== */

/*
 * These deliver the answer, of whatever type, as a new payload that the host frees with VibFreePayload; *payload is 0
 * after a failure. A tag selects an aspect of the command; the functions without one use 1.
 */

/** The current value. */
int32_t VIB_CALL VibSendGet(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                            int32_t* payload);
int32_t VIB_CALL VibSendGetWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                   int32_t tag, int32_t* payload);
/** What the device says about the command, such as its limits or the items available now. */
int32_t VIB_CALL VibSendGetDevInfo(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                   int32_t* payload);
int32_t VIB_CALL VibSendGetDevInfoWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                          int32_t command, int32_t tag, int32_t* payload);
/** The values that the command can take. */
int32_t VIB_CALL VibSendGetValueList(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                     int32_t* payload);
int32_t VIB_CALL VibSendGetValueListWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                            int32_t command, int32_t tag, int32_t* payload);

/** Sends all elements of a payload as the new value. The payload stays the host's to free. */
int32_t VIB_CALL VibSendSet(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                            int32_t payload);
int32_t VIB_CALL VibSendSetWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                   int32_t tag, int32_t payload);

/* ==== Payloads ==================================================================================================== */

/*
 * These copy count elements into a new payload and return its handle, not a status: 0 for a null pointer, for no
 * elements, or for more than memory holds.
 */
int32_t VIB_CALL VibCreatePayloadFromUInt8(const uint8_t* elements, uint32_t count);
int32_t VIB_CALL VibCreatePayloadFromInt16(const int16_t* elements, uint32_t count);
int32_t VIB_CALL VibCreatePayloadFromUInt16(const uint16_t* elements, uint32_t count);
int32_t VIB_CALL VibCreatePayloadFromInt32(const int32_t* elements, uint32_t count);
int32_t VIB_CALL VibCreatePayloadFromUInt32(const uint32_t* elements, uint32_t count);
int32_t VIB_CALL VibCreatePayloadFromFloat(const float* elements, uint32_t count);
int32_t VIB_CALL VibCreatePayloadFromDouble(const double* elements, uint32_t count);
/** The elements are the text's bytes without its zero. */
int32_t VIB_CALL VibCreatePayloadFromCStr(const char* text);

/*
 * These copy a payload's elements out and put their number into *count, if count is not null. With more elements than
 * capacity they copy nothing and give VibStatusRangeError, *count being the capacity needed; after any other failure
 * *count is 0. The size is checked before the type.
 */
int32_t VIB_CALL VibGetUInt8FromPayload(int32_t payload, uint8_t* elements, uint32_t* count, uint32_t capacity);
int32_t VIB_CALL VibGetInt16FromPayload(int32_t payload, int16_t* elements, uint32_t* count, uint32_t capacity);
int32_t VIB_CALL VibGetUInt16FromPayload(int32_t payload, uint16_t* elements, uint32_t* count, uint32_t capacity);
int32_t VIB_CALL VibGetInt32FromPayload(int32_t payload, int32_t* elements, uint32_t* count, uint32_t capacity);
int32_t VIB_CALL VibGetUInt32FromPayload(int32_t payload, uint32_t* elements, uint32_t* count, uint32_t capacity);
int32_t VIB_CALL VibGetFloatFromPayload(int32_t payload, float* elements, uint32_t* count, uint32_t capacity);
int32_t VIB_CALL VibGetDoubleFromPayload(int32_t payload, double* elements, uint32_t* count, uint32_t capacity);
/**
 * Needs one byte more than the payload has elements. A received text counts its zero as an element, so it needs two
 * bytes more than its length. text is empty after a failure.
 */
int32_t VIB_CALL VibGetCStrFromPayload(int32_t payload, char* text, uint32_t size);

/** Ignores an unknown handle. */
void VIB_CALL VibFreePayload(int32_t payload);

/* ==== Data acquisition ============================================================================================ */

/*
 * A controller streams frames at its base sample rate, each with the samples of all active channels. A thread of the
 * library's own collects them in a buffer. The host reads a run of frames from there, and then extracts from that last
 * read whichever channels it wants. While any acquisition is open, the process has the high priority class.
 *
 * A fault in the stream ends the collecting. The frames before it can still be read; the first read that needs more
 * returns the fault, and so does every such read until the next start: VibStatusBufferOverflow when the host read too
 * slowly, VibStatusRuntimeError for an error packet, a malformed packet or, on an RAZ-E-110, a lost one. If the socket
 * has failed (VibStatusSystemError) or a TCP stream has lost its framing, only closing and opening again helps.
 * An REV-500's lost packet is no fault: 357 frames stand for it, which read 0 on every channel, VibChannelReceived too.
 */

/** A channel is a type and a number among the channels of that type, from 0. Only number 0 can be extracted. */
enum VibChannelType {
    VibChannelReceived = 1,     /**< REV-500: 1, or 0 in the frames that stand for a lost packet. */
    VibChannelVelocity = 2,     /**< A signal: 16 bits on an REV-500, the top 24 of 32 bits on an RAZ-E-110. */
    VibChannelNineBit = 3,      /**< 0 to 511, once in each frame. */
    VibChannelOneBit = 4,       /**< 0 or 1. */
    VibChannelDisplacement = 6, /**< A signal. */
    VibChannelAcceleration = 7  /**< A signal. */
};

/**
 * Needs a TCP or UDP communication, and keeps its connection alive even if the host closes it. capacity is the number
 * of frames that can wait to be read; a buffer of 2 GiB or more (capacity times the frame size, which each start takes
 * up anew) gives VibStatusBadAlloc. A controller that streams over UDP, to local port 60113, can have only one
 * acquisition. *acquisition is 0 after a failure.
 */
int32_t VIB_CALL VibOpenDataAcquisition(int32_t* acquisition, int32_t communication, uint32_t capacity);
/** Does not switch the controller's stream off: stop it first. Ignores an unknown handle. */
void VIB_CALL VibCloseDataAcquisition(int32_t acquisition);

/** Takes up the present channels and rates, empties the buffer, switches the stream on. A failure leaves it stopped. */
int32_t VIB_CALL VibStartDataAcquisition(int32_t acquisition);
/** Switches the stream off. Reads are refused from then on, but the last one can still be extracted. */
int32_t VIB_CALL VibStopDataAcquisition(int32_t acquisition);

/** The frames that a read could take at once. */
int32_t VIB_CALL VibAvailableSamples(int32_t acquisition, uint32_t* frames);
/** Waits for exactly so many frames, at most the capacity. After a failure they stay, and so does the last read. */
int32_t VIB_CALL VibReadData(int32_t acquisition, uint32_t frames, int32_t timeoutMs);
/** Does not wait, and may read no frame at all. framesRead may be null; it is 0 after a failure. */
int32_t VIB_CALL VibReadAvailableData(int32_t acquisition, uint32_t maxFrames, uint32_t* framesRead);
/** In an RAZ-E-110's block mode reads end with the block. Once it has been read whole, this opens the next. */
int32_t VIB_CALL VibNextDataAcquisitionBlock(int32_t acquisition);

/** The samples of a channel in the last read. An RAZ-E-110 may put several into each frame. */
int32_t VIB_CALL VibExtractedSampleCount(int32_t acquisition, int32_t channelType, int32_t channelNumber,
                                         uint32_t* count);

/*
 * These copy an active channel out of the last read, as often as the host likes. count must be exactly its
 * VibExtractedSampleCount (VibStatusRangeError), and the type must hold the channel's whole range (VibStatusBadCast).
 */
int32_t VIB_CALL VibGetUInt8Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, uint8_t* samples,
                                 uint32_t count);
int32_t VIB_CALL VibGetInt16Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, int16_t* samples,
                                 uint32_t count);
int32_t VIB_CALL VibGetUInt16Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, uint16_t* samples,
                                  uint32_t count);
int32_t VIB_CALL VibGetInt32Data(int32_t acquisition, int32_t channelType, int32_t channelNumber, int32_t* samples,
                                 uint32_t count);
/** For signals only: 1 for each sample that was out of range, else 0. */
int32_t VIB_CALL VibGetOverrange(int32_t acquisition, int32_t channelType, int32_t channelNumber, uint8_t* flags,
                                 uint32_t count);

/** Frames per second. */
int32_t VIB_CALL VibBaseSampleRateInHz(int32_t acquisition, double* rate);
/** The limits of a channel type's samples. */
int32_t VIB_CALL VibChannelMinValue(int32_t acquisition, int32_t channelType, int32_t* value);
int32_t VIB_CALL VibChannelMaxValue(int32_t acquisition, int32_t channelType, int32_t* value);

/* ==== Channel activation ========================================================================================== */

/*
 * These choose the channels that a controller streams; an acquisition takes a change up at its next start. An REV-500
 * with fixed channels answers the questions, but refuses the changes with VibStatusLogicError.
 */
int32_t VIB_CALL VibChannelActivationEnableChannel(int32_t communication, int32_t channelType, int32_t channelNumber);
int32_t VIB_CALL VibChannelActivationDisableChannel(int32_t communication, int32_t channelType, int32_t channelNumber);
int32_t VIB_CALL VibChannelActivationDisableAllChannels(int32_t communication);

/** Whether the channel exists, and is enabled or could be without disabling another. */
int32_t VIB_CALL VibChannelActivationIsChannelAvailable(int32_t communication, int32_t channelType,
                                                        int32_t channelNumber, bool* available);
int32_t VIB_CALL VibChannelActivationIsChannelEnabled(int32_t communication, int32_t channelType, int32_t channelNumber,
                                                      bool* enabled);
int32_t VIB_CALL VibChannelActivationIsChannelTypeSupported(int32_t communication, int32_t channelType,
                                                            bool* supported);
/** How many channels of the type exist: 0 for a type that is not supported. */
int32_t VIB_CALL VibChannelActivationMaxChannelCount(int32_t communication, int32_t channelType, int32_t* count);

#ifdef __cplusplus
}
#endif

#endif
