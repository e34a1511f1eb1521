/*
 * Carries out a stage's commands over USB and mirrors them in the host's record. Begin shows a
 * command in the record and builds its packet, a link exchanges it, and Note keeps the outcome
 * until End settles Last_Error. Moves and sensor questions then poll the status until motor and
 * sensor are idle, within the numbers of polls that the stage has left. A calibration is written
 * from blocks and a word that the two read methods keep, so both have to run first on the same
 * stage.
 */
#include "accessories/usb_instruments/stage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "accessories/usb_instruments/serial_relay.h"

namespace qmb {
namespace {

constexpr uint8_t Identify_Command = 0xFD;

// Of the status word
constexpr uint32_t Motor_Busy = 0x01;
constexpr uint32_t Both_Limit_Switches_Free = 0xC0;
// Of the status byte
constexpr uint32_t Sensor_Busy = 0x08;
constexpr uint32_t Initialised = 0x80;

constexpr uint8_t Motor_Reverse = 0x08;

constexpr size_t LCD_Width = 8;
constexpr uint8_t LCD_Upper_Line = 0x80;
constexpr uint8_t LCD_Lower_Line = 0xC0;

// The two pages adjoin: 0x08 + 0x20 = 0x28, where the settings start.
constexpr uint8_t Page_Length = 0x20;
constexpr uint8_t Blocks_Page = 0x08;
constexpr uint8_t Settings_Page = 0x28;
constexpr auto Memory_Write_Time = 20ms;

constexpr Serial_Dialect Dialect{.offset_high_byte_first = false,
                                 .reply_delay = 0ms,
                                 .read_failed = Error::Chamber_Empty_Reply,
                                 .no_answer = Error::Chamber_Empty_Reply};

struct Status_Reply {
    Stage_Readings readings;
    uint8_t unused_14[30];
    uint8_t details[3];
};
// The readings take 14 bytes and the unused ones 30, which puts the details at 44.
static_assert(offsetof(Status_Reply, details) == 44);

template <typename Content>
struct Memory_Reply {
    uint8_t header[4];
    Content content;
};

struct Calibration_Blocks {
    uint8_t a[16];
    uint8_t b[16];
};

} // namespace

// A command may succeed while the last status reported an error bit; last_outcome_ then brings
// that error to the host. With neither, Last_Error stays as it was.
void Stage::End(Error::Code result)
{
    if (result != Error::None)
        status_.Last_Error = result;
    else if (last_outcome_)
        status_.Last_Error = *last_outcome_;
}

// The latest outcome replaces the earlier ones, so the order of the calls decides what End finds.
Error::Code Stage::Note(Error::Code outcome)
{
    last_outcome_ = outcome;
    return outcome;
}

// The first warning is kept, as later ones tend to follow from it. Only the pointer is stored, so
// the text has to live until Show_Warning.
void Stage::Warn(const char* message)
{
    if (warning_ == nullptr)
        warning_ = message;
}

void Stage::Show_Warning()
{
    // The pointer is cleared before the message opens, so a warning is shown once.
    if (warning_ != nullptr)
        platform::Show_Message(std::exchange(warning_, nullptr), nullptr, platform::Icon::Warning);
}

Error::Code Stage::Gate(Stage_Command command)
{
    // A status sets both; a host that marks the fixture itself may set either.
    if (!command.needs_initialised || initialised_unread_ || io_.Initialised != 0 ||
        (status_.Status_Byte & Initialised) != 0)
        return Error::None;
    // A move has a message of its own where the model supplies one.
    const bool move = command.code == Stage_Commands::Move.code && model_.not_initialised_to_move != nullptr;
    Warn(move ? model_.not_initialised_to_move : model_.not_initialised_message);
    return Error::Chamber_Not_Initialized;
}

Accessory_Link Stage::Link() const
{
    return Accessory_Link({.interface_guid = model_.interface_guid,
                           .not_found = Error::Chamber_Not_Attached,
                           .open_failed = Error::Chamber_Open_Failed,
                           .read_failed = Error::Chamber_Read_Failed,
                           .write_failed = Error::Chamber_Write_Failed},
                          patience_.transfer_timeout);
}

/// Shows the host the command in the record, and gives its packet.
Accessory_Packet Stage::Begin(uint8_t code, const Accessory_Packet& arguments)
{
    command_ = Record_Command(code);
    // The arguments go in as raw bytes without a terminator, and they have to fit in the record's
    // text.
    std::ranges::copy(arguments, io_.Text);
    Accessory_Packet packet{code};
    Append(packet, arguments);
    return packet;
}

Error::Code Stage::Identify()
{
    command_ = Record_Command(Identify_Command);
    return Note(Link().Read_Identity(present_, device_version_));
}

Error::Code Stage::Send(Stage_Command command, const Accessory_Packet& arguments, Repeatable repeatable)
{
    Accessory_Link link = Link();
    // The gate is asked only when the link is open. A device that cannot be opened is then
    // reported as such, without a warning that it is not initialised.
    if (link.Open_Error() == Error::None)
        if (const Error::Code error = Gate(command))
            return Note(error);
    return Note(link.Send(Begin(command.code, arguments), repeatable));
}

Error::Code Stage::Send_Set_Point(const Accessory_Packet& arguments, Stage_Readings& reply)
{
    // Begin gets no arguments here, so the record's text stays as it is; they are added to the
    // packet alone.
    Accessory_Packet packet = Begin(Accessory_Set_Command, {});
    Append(packet, arguments);
    const Error::Code error = Link().Ask(std::move(packet), reply);
    if (error == Error::None)
        command_ = reply.echo;
    return Note(error);
}

Status_Result Stage::Poll_Status()
{
    Status_Reply reply{};
    // A failed poll leaves the earlier status in place, and Give_Up relies on its motor bit.
    if (const Error::Code error = Link().Ask(Begin(Accessory_Status_Command, {}), reply))
        return {.failure = Note(error)};

    const Stage_Readings& readings = reply.readings;
    initialised_unread_ = false;
    command_ = readings.echo;
    status_.Status_Word = readings.status_word;
    status_.Status_Byte = readings.status_byte;
    // Both bits have to be set for a free path: 0x40 alone gives an end of travel.
    io_.End_Of_Travel = (readings.status_word & Both_Limit_Switches_Free) != Both_Limit_Switches_Free;
    io_.Sensor_Busy = readings.status_byte & Sensor_Busy;
    io_.Initialised = readings.status_byte & Initialised;
    io_.Status_Detail_1 = reply.details[0];
    io_.Status_Detail_2 = reply.details[1];
    io_.Status_Detail_3 = reply.details[2];
    if (model_.store_heater_status != nullptr)
        model_.store_heater_status(readings);

    // The first entry whose bit is set wins, so the order of the model's table ranks the errors.
    const auto reported = std::ranges::find_if(
        model_.error_bits, [&](const Stage_Error_Bit& bit) { return (readings.error_bits & bit.mask) != 0; });
    // An error bit is reported, not a failure, because the exchange itself worked.
    return {.reported = Note(reported != model_.error_bits.end() ? reported->error : Error::None)};
}

Status_Result Stage::Wait_Until_Idle()
{
    return Wait_Until_Idle(On_Giving_Up::Leave_Motor);
}

// Wait_For_Motor and Ask_Sensor pass on only the failure, so an error that the status reported
// reaches the user through this warning.
Status_Result Stage::Wait_Until_Idle(On_Giving_Up on_giving_up)
{
    const Status_Result status = Poll_Until_Idle(on_giving_up);
    if (status.Last_Error() != Error::None)
        Warn(model_.error_message);
    return status;
}

// Lost polls, a busy motor and a busy sensor each have a count of their own. The counts belong to
// the stage, so a second wait goes on with what the first one left.
Status_Result Stage::Poll_Until_Idle(On_Giving_Up on_giving_up)
{
    while (true) {
        if (patience_.pause_before_poll > 0ms)
            platform::Sleep(patience_.pause_before_poll);
        const Status_Result status = Poll_Status();
        if (status.failure != Error::None) {
            // Other waits give up at the first lost poll and leave this count alone. With 3 left,
            // two lost polls are passed over and the third ends the wait.
            if (on_giving_up == On_Giving_Up::Poll_On && --polls_left_.lost > 0)
                continue;
            return Give_Up(status.failure, on_giving_up);
        }
        const bool motor_busy = (status_.Status_Word & Motor_Busy) != 0;
        if (!motor_busy && io_.Sensor_Busy == 0)
            return status;
        // While both are busy, only the motor's count goes down.
        int& polls_left = motor_busy ? polls_left_.motor : polls_left_.sensor;
        if (--polls_left > 0)
            continue;
        return Give_Up(motor_busy ? Error::Chamber_Read_Failed : Error::Chamber_RS232_Busy, on_giving_up);
    }
}

/// A status that failed leaves the motor as the last one found it. A glitch on the cable passes, so the stop is sent
/// even then: a move that nobody waits for any more would otherwise run on to its end.
Status_Result Stage::Give_Up(Error::Code failure, On_Giving_Up on_giving_up)
{
    if (on_giving_up == On_Giving_Up::Stop_Motor && (status_.Status_Word & Motor_Busy) != 0)
        Send_Stop();
    // Noted after the stop, whose own outcome would otherwise hide the failure that led to it.
    return {.failure = Note(failure)};
}

/// The motor runs on without its stop, so a stop that a glitch on the cable lost is sent once more.
Error::Code Stage::Send_Stop()
{
    const Error::Code error = Send(Stage_Commands::Stop, {0, 0, 0, 0});
    // A refusal by the gate is not tried again, since it would be refused the same way.
    if (error == Error::None || error == Error::Chamber_Not_Initialized)
        return error;
    return Send(Stage_Commands::Stop, {0, 0, 0, 0});
}

// Marks the motor busy before the first poll. If that poll fails, Give_Up still finds the bit and
// sends the stop.
Error::Code Stage::Wait_For_Motor(On_Giving_Up on_giving_up)
{
    // Until a status says otherwise.
    status_.Status_Word |= Motor_Busy;
    return Wait_Until_Idle(on_giving_up).failure;
}

// A run to an end gives the same when it is made twice, and so its write is repeated. A counted move is sent once: a
// move whose write seemed to fail may have been taken, and made again it would take the probe twice as far.
Error::Code Stage::Move_Motor(int32_t direction, uint8_t flags, uint16_t steps)
{
    // Only the lowest bit counts: 1 and 3 are reverse, 0 and 2 are forward.
    const bool reverse = (direction & 1) != 0;
    if (reverse)
        flags |= Motor_Reverse;
    const bool to_an_end = steps == Run_To_The_End;
    // The steps go low byte first: 0x0123 is sent as 23 01.
    if (const Error::Code error = Send(Stage_Commands::Move, {flags, Byte_Of(steps, 0), Byte_Of(steps, 1)},
                                       to_an_end ? Repeatable::Yes : Repeatable::No))
        return error;
    // A reverse run to the end polls on through lost statuses and gets no stop on giving up. Every
    // other move is stopped.
    return Wait_For_Motor(to_an_end && reverse ? On_Giving_Up::Poll_On : On_Giving_Up::Stop_Motor);
}

Error::Code Stage::Stop_Motor()
{
    if (const Error::Code error = Send_Stop())
        return error;
    // If the motor is still busy when the polls run out, the stop is sent again.
    return Wait_For_Motor(On_Giving_Up::Stop_Motor);
}

Error::Code Stage::Write_To_LCD(int32_t line, const char* text)
{
    if (text == nullptr)
        return Error::Chamber_Invalid_Command;
    // Counts at most eight characters, so a text that fills the line needs no terminator: "Heating
    // up" is cut to "Heating ".
    uint8_t length = 0;
    while (length < LCD_Width && text[length] != '\0')
        ++length;
    Accessory_Packet arguments{length, line != 0 ? LCD_Lower_Line : LCD_Upper_Line, 0};
    Append(arguments, std::string_view(text, length));
    return Send(Stage_Commands::LCD, arguments);
}

template <typename Reply>
Error::Code Stage::Access_Memory(uint8_t code, const Accessory_Packet& arguments, Reply& reply)
{
    // Only a write is given time before its reply is read.
    const auto delay = code == Accessory_Write_Memory_Command ? Memory_Write_Time : 0ms;
    const Error::Code error = Link().Ask(Begin(code, arguments), reply, delay);
    // The whole reply, header included, takes the place of the arguments that Begin put there, so
    // the text has to be at least as large.
    if (error == Error::None)
        std::memcpy(io_.Text, &reply, sizeof reply);
    return Note(error == Error::Chamber_Read_Failed ? Error::Chamber_Empty_Reply : error);
}

Error::Code Stage::Read_Calibration_Blocks()
{
    Memory_Reply<Calibration_Blocks> blocks{};
    if (const Error::Code error = Access_Memory(Accessory_Read_Memory_Command, {Page_Length, Blocks_Page, 0}, blocks))
        return error;
    // The blocks are replaced only after a good read, so a failed one cannot spoil what
    // Write_Calibration sends.
    std::ranges::copy(blocks.content.a, block_a_.begin());
    std::ranges::copy(blocks.content.b, block_b_.begin());
    return Error::None;
}

Error::Code Stage::Read_Calibration_Settings(Stage_Calibration_Settings& settings)
{
    Memory_Reply<Stage_Calibration_Settings> page{};
    if (const Error::Code error = Access_Memory(Accessory_Read_Memory_Command, {Page_Length, Settings_Page, 0}, page))
        return error;
    settings = page.content;
    // Kept for Write_Calibration, which puts it back in place of the word that its caller passes.
    calibration_word_ = Load_LE<uint32_t>(settings.word);
    return Error::None;
}

Error::Code Stage::Write_Page(uint8_t address, const Accessory_Packet& data)
{
    Accessory_Packet arguments{static_cast<uint8_t>(data.size()), address, 0};
    Append(arguments, data);
    // The reply to a write has one byte behind the header; when it is not zero, the page counts as
    // locked.
    Memory_Reply<uint8_t> lockout{};
    if (const Error::Code error = Access_Memory(Accessory_Write_Memory_Command, arguments, lockout))
        return error;
    return Note(lockout.content != 0 ? Error::Chamber_Memory_Locked : Error::None);
}

// The blocks go first, and when their page fails the settings are not written. The settings come
// by value, so the fields replaced below do not change in the caller's copy.
Error::Code Stage::Write_Calibration(Stage_Calibration_Settings settings)
{
    Accessory_Packet page;
    Append(page, block_a_);
    Append(page, block_b_);
    if (const Error::Code error = Write_Page(Blocks_Page, page))
        return error;

    // The detail comes from the last good status, or from what the host has put in the record
    // since.
    Store_LE<sizeof settings.status_detail>(settings.status_detail, 0, io_.Status_Detail_2);
    Store_LE<sizeof settings.word>(settings.word, 0, calibration_word_);
    page.resize(sizeof settings);
    std::memcpy(page.data(), &settings, sizeof settings);
    return Write_Page(Settings_Page, page);
}

Error::Code Stage::Ask_Sensor(std::string_view text, Sensor_Work work)
{
    // The chamber passes on no more of a line than one packet of its port carries.
    if (const Error::Code error = Send(Stage_Commands::Serial_Send, Serial_Line(text.substr(0, Serial_Piece_Length))))
        return error;
    // Replaces the length byte and line feed that Begin showed in the record by the plain line.
    Copy_Text(io_.Text, text);
    // Tells the host what kind of work is under way until the first good poll overwrites it.
    io_.Sensor_Busy = static_cast<uint32_t>(work);
    // The answer is fetched only once the sensor is no longer busy. An error bit in the status
    // does not prevent the fetch.
    if (const Error::Code error = Wait_Until_Idle().failure)
        return error;
    command_ = Record_Command(Serial_Fetch_Command);
    Accessory_Link link = Link();
    // The answer takes the place of the question in the record's text, where the caller then
    // parses it.
    return Note(Fetch_Serial_Answer(link, Dialect, io_.Text));
}

} // namespace qmb
