// The command engine of the chamber and the dual e31 fixture. Each is a stage: a stepper motor that moves
// a probe, a display, a calibration memory and a displacement sensor behind an RS232 port.
//
// A call of the host's makes one Stage. Each of its steps returns its own result, and the export returns what its
// steps returned. The record's last error is written once, as the call ends, by the rule in Stage::End. Whether the
// stage must be initialised is a column of the command, checked by Stage::Gate alone.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "accessories/usb_instruments/accessory_link.h"

namespace qmb {

/// A row of the table of commands: its code, and whether a stage that is not initialised refuses it (177).
struct Stage_Command {
    uint8_t code;
    bool needs_initialised;
};

// clang-format off
namespace Stage_Commands {
//                                        code                    needs initialised
inline constexpr Stage_Command Motor_Enable  {0xA0,                   true};
inline constexpr Stage_Command Motor_Setup   {0xA1,                   true};
inline constexpr Stage_Command Move          {0xA2,                   true};
inline constexpr Stage_Command Stop          {0xA4,                   true};
inline constexpr Stage_Command LCD           {0xA5,                   true};
inline constexpr Stage_Command Motor_Speed   {0xA7,                   true};
inline constexpr Stage_Command Initialise    {0xA8,                   false};
inline constexpr Stage_Command Serial_Send   {0xAA,                   false};
inline constexpr Stage_Command Digital_Reads {0xAE,                   true};
/// Gates the host's set points, and its switching off of the heater while the record says present. The reset's
/// switching off, and that of a chamber marked absent by its sensor, are sent whatever the record says.
inline constexpr Stage_Command Set_Point     {Accessory_Set_Command,  true};
/// A text command of the host's for the sensor, which goes out as Serial_Send. The reset asks the sensor before it
/// has initialised the chamber.
inline constexpr Stage_Command Sensor_Command{0xAA,                   true};
} // namespace Stage_Commands
// clang-format on

/// How the reply to a status or set-point command begins. The fixture fills in no temperatures.
struct Stage_Readings {
    uint8_t echo;
    uint8_t error_bits;
    uint8_t status_word;
    uint8_t status_byte;
    uint8_t thermocouple[4];
    uint8_t set_point[2];
    uint8_t unused_10[2];
    uint8_t duty_lower;
    uint8_t duty_upper;
};
static_assert(sizeof(Stage_Readings) == 14);

/// The calibration memory holds two pages: the host's two blocks, and these settings.
struct Stage_Calibration_Settings {
    uint8_t temperatures[3][2];
    uint8_t status_detail[2];
    uint8_t word[4];
};

struct Stage_Error_Bit {
    uint8_t mask;
    Error::Code error;
};

/// Where the two stages differ.
struct Stage_Model {
    std::string_view interface_guid;
    const char* not_initialised_message;
    /// Null where a move is refused in the same words as any other command.
    const char* not_initialised_to_move = nullptr;
    const char* error_message;
    /// In order of precedence.
    std::span<const Stage_Error_Bit> error_bits;
    /// Null for a stage without a heater.
    void (*store_heater_status)(const Stage_Readings&);
};

/// How long one call waits for a stage that answers "busy". A poll finds, opens and closes the device, which takes some
/// milliseconds.
struct Stage_Patience {
    /// The polls that may answer "motor busy", and "sensor busy", in all the waits of the call together: a wait that
    /// used them up leaves each later wait of the call a single poll.
    int motor_polls = 60000;
    int sensor_polls = 5000;
    /// The statuses that may fail in the waits for a run to the retracted end, all of the call's together. Each is
    /// tried as often as the link tries a command, so a wait that polls past them outlasts a longer break on the cable.
    int lost_statuses = 4;
    std::chrono::milliseconds pause_before_poll = 0ms;
    std::chrono::milliseconds transfer_timeout = Accessory_Timeout;
};

/// What a status command, or a wait made of them, came to.
struct Status_Result {
    /// The exchange that failed, or the bound that the wait reached.
    Error::Code failure = Error::None;
    /// What the stage said of itself in the last status: an error of its own is no failure of the exchange.
    Error::Code reported = Error::None;

    /// What the engine leaves as the last error, and a status export returns.
    [[nodiscard]] Error::Code Last_Error() const { return failure != Error::None ? failure : reported; }
};

/// What the record says of the sensor from the moment that it is sent a line until a status says that it is idle.
enum class Sensor_Work : uint32_t { Query = 0x40, Setting = 0x08 };

/// Whether a call shows the one box that it may have earned. At unload and in a cancel nobody waits for the user.
enum class Stage_Box { Shown, Withheld };

/// A stage for the length of one call from the host.
class Stage {
public:
    template <typename Record>
    Stage(const Stage_Model& model, Record& record, const Stage_Patience& patience = {})
        : model_(model), patience_(patience), present_(record.Present), device_version_(record.Device_Version),
          command_(record.Command), block_a_(record.Calibration_Block_A), block_b_(record.Calibration_Block_B),
          calibration_word_(record.Calibration_Word), status_(record.Status), io_(record.IO)
    {
    }

    /// A call of an export: `body` runs if the record says that the stage is present (else 150), and if the stage
    /// takes `command`, the one that the host calls the export for (else 177): the stage is refused before the export
    /// looks at its arguments. Then the call ends (End), `report` reads the finished record, and last the box is shown,
    /// so that no heater or motor waits for the user. An export without `command` meets the gate of each command that
    /// it sends, once the stage is open.
    template <typename Body, typename Report>
    Error::Code Run(std::optional<Stage_Command> command, Body body, Report report)
    {
        const bool present = present_ != 0;
        Error::Code result = !present ? Error::Chamber_Not_Attached : command ? Gate(*command) : Error::None;
        if (result == Error::None)
            result = body(*this);
        End(result);
        if (present)
            report();
        Show_Warning();
        return result;
    }

    template <typename Body>
    Error::Code Run(Stage_Command command, Body body)
    {
        return Run(command, body, [] {});
    }

    template <typename Body>
    Error::Code Run(Body body)
    {
        return Run(std::nullopt, body, [] {});
    }

    /// A call that reaches the stage whatever its record says: the reset, which finds out, the heater's switching off
    /// after error 179, and a cancel's stop.
    template <typename Body>
    Error::Code Reach(Body body, Stage_Box box)
    {
        const Error::Code result = body(*this);
        End(result);
        if (box == Stage_Box::Shown)
            Show_Warning();
        return result;
    }

    void Mark_Absent() { present_ = 0; }
    /// What the record holds from the calls before, until this one ends.
    [[nodiscard]] Error::Code Last_Error() const { return static_cast<Error::Code>(status_.Last_Error); }
    /// For a reset that has told the stage to initialise: until a status of the call has been read, the stage is taken
    /// as initialised, rather than as not initialised by a status bit that was cleared or read before.
    void Take_As_Initialised_Until_A_Status() { initialised_unread_ = true; }

    /// Fills in the record's presence and device version.
    Error::Code Identify();
    /// A command without a reply. A stage that cannot be opened gives that failure before the command's gate.
    Error::Code Send(Stage_Command command, const Accessory_Packet& arguments, Repeatable repeatable = Repeatable::Yes);
    Error::Code Send_Set_Point(const Accessory_Packet& arguments, Stage_Readings& reply);

    /// Reads the status until motor and sensor are idle. Either outcome earns the warning.
    Status_Result Wait_Until_Idle();
    /// The same, as a status export gives it.
    Error::Code Read_Status() { return Wait_Until_Idle().Last_Error(); }

    /// Both wait until the motor stands still. A motor that is still busy at the bound, or that a failed status leaves
    /// unknown, is stopped, and a stop that fails is sent once more; but for a run to the retracted end (`steps`
    /// Run_To_The_End in reverse), which the stage ends there by itself and which is not stopped short of it. Its wait
    /// polls past a failed status within the bound.
    Error::Code Move_Motor(int32_t direction, uint8_t flags, uint16_t steps);
    Error::Code Stop_Motor();

    Error::Code Write_To_LCD(int32_t line, const char* text);

    Error::Code Read_Calibration_Blocks();
    Error::Code Read_Calibration_Settings(Stage_Calibration_Settings& settings);
    /// The temperatures are the caller's; the rest is taken from the record.
    Error::Code Write_Calibration(Stage_Calibration_Settings settings);

    /// Sends the sensor a line and leaves the first line of its answer in the record.
    Error::Code Ask_Sensor(std::string_view text, Sensor_Work work);
    [[nodiscard]] std::string_view Sensor_Answer() const { return Text_In(io_.Text); }

private:
    /// What a wait does with a motor that may still be running, when it reaches its bound or a status fails.
    enum class On_Giving_Up {
        Leave_Motor, ///< a wait that set no motor going
        Stop_Motor,  ///< a move that nobody waits for any more would otherwise run on to its end
        Poll_On,     ///< a run to the retracted end: a failed status is polled past, and the run is left to end
    };
    /// The polls that the call has left.
    struct Polls {
        int motor;
        int sensor;
        int lost;
    };

    /// Writes the record's last error, the one time that a call writes it, by one rule for every call: a call that
    /// fails leaves its failure, whether it sent anything or was refused before; a call that succeeds leaves the
    /// outcome of its last command, as the protocol sets it with every command and a status sets it to the error that
    /// the stage reports of itself; a call that neither fails nor gives the stage a command leaves it as it was.
    void End(Error::Code result);
    /// Every command that the engine takes up passes its outcome through here, a command refused at its gate too.
    Error::Code Note(Error::Code outcome);
    /// 177, with the model's box, when `command` needs the stage initialised and it is not.
    Error::Code Gate(Stage_Command command);
    [[nodiscard]] Accessory_Link Link() const;
    void Warn(const char* message);
    void Show_Warning();
    Accessory_Packet Begin(uint8_t code, const Accessory_Packet& arguments);
    Status_Result Poll_Status();
    Status_Result Wait_Until_Idle(On_Giving_Up on_giving_up);
    Status_Result Poll_Until_Idle(On_Giving_Up on_giving_up);
    Status_Result Give_Up(Error::Code failure, On_Giving_Up on_giving_up);
    Error::Code Send_Stop();
    Error::Code Wait_For_Motor(On_Giving_Up on_giving_up);
    template <typename Reply>
    Error::Code Access_Memory(uint8_t code, const Accessory_Packet& arguments, Reply& reply);
    Error::Code Write_Page(uint8_t address, const Accessory_Packet& data);

    const Stage_Model& model_;
    const Stage_Patience patience_;
    Polls polls_left_{
        .motor = patience_.motor_polls, .sensor = patience_.sensor_polls, .lost = patience_.lost_statuses};
    /// The outcome of the call's last command; none while it has given the stage none.
    std::optional<Error::Code> last_outcome_;
    const char* warning_ = nullptr;
    bool initialised_unread_ = false;

    uint32_t& present_;
    uint32_t& device_version_;
    int32_t& command_;
    std::span<uint8_t, 16> block_a_;
    std::span<uint8_t, 16> block_b_;
    uint32_t& calibration_word_;
    Stage_Status_Record& status_;
    Stage_IO_Record& io_;
};

/// The count of steps of a move that runs to an end of the travel, where the stage's limit switch ends it.
inline constexpr uint16_t Run_To_The_End = 0xFFFF;

/// The flags of Move_Motor that the host asks for with mode 1.
inline constexpr uint8_t Motor_Mode_1_Flags = 0xC0;

/// A status export: the record is copied out whatever the status says, once it holds the call's last error.
template <typename Record>
Error::Code Copy_Stage_Status(Stage stage, const Record& record, Record* copy)
{
    return stage.Run(
        std::nullopt, [&](Stage&) { return copy == nullptr ? Error::Chamber_Invalid_Command : stage.Read_Status(); },
        [&] {
            if (copy != nullptr)
                *copy = record;
        });
}

} // namespace qmb
