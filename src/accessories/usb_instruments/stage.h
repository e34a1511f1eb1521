// The command engine of the chamber and the dual e31 fixture. Each is a stage: a stepper motor that moves a probe,
// a display, a calibration memory and a displacement sensor behind an RS232 port.
#pragma once

#include <span>
#include <string_view>

#include "accessories/usb_instruments/accessory_link.h"

namespace qmb {

struct Stage_Command {
    uint8_t code;
    bool needs_initialised;
};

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
    const char* error_message;
    /// In order of precedence.
    std::span<const Stage_Error_Bit> error_bits;
    /// Null for a stage without a heater.
    void (*store_heater_status)(const Stage_Readings&);
};

/// How often a stage may answer "busy" in all the waits of one call together. A poll finds, opens and closes the
/// device, which takes some milliseconds.
struct Stage_Patience {
    int motor_polls = 60000;
    int sensor_polls = 5000;
    std::chrono::milliseconds pause_before_poll = 0ms;
    std::chrono::milliseconds transfer_timeout = Accessory_Timeout;
};

/// A stage for the length of one call from the host. Every outcome is also left in the record's last error.
class Stage {
public:
    template <typename Record>
    Stage(const Stage_Model& model, Record& record)
        : model_(model), present_(record.Present), device_version_(record.Device_Version), command_(record.Command),
          block_a_(record.Calibration_Block_A), block_b_(record.Calibration_Block_B),
          calibration_word_(record.Calibration_Word), status_(record.Status), io_(record.IO)
    {
    }

    /// Runs `body` on this stage if it is present. The one box of the call is shown only afterwards, so that no
    /// heater or motor waits for the user.
    template <typename Body>
    Error::Code Run(Body body)
    {
        const Error::Code error = present_ != 0 ? body(*this) : Finish(Error::Chamber_Not_Attached);
        Show_Warning();
        return error;
    }

    void Show_Warning();
    Error::Code Finish(Error::Code outcome);
    void Mark_Absent() { present_ = 0; }
    /// `message` replaces the model's own.
    Error::Code Require_Initialised(const char* message = nullptr);

    /// Fills in the record's presence and device version.
    Error::Code Identify();
    /// A command without a reply.
    Error::Code Send(Stage_Command command, const Accessory_Packet& arguments);
    Error::Code Send_Set_Point(const Accessory_Packet& arguments, Stage_Readings& reply);

    /// Reads the status until motor and sensor are idle. An error that the stage itself reports is no failure of the
    /// wait: it earns the warning and stays in the record. The wait of a motor command stops a motor that stays busy.
    Error::Code Wait_Until_Idle(bool stop_at_bound = false);
    /// The same, giving the stage's own error too.
    Error::Code Read_Status();

    /// Both wait until the motor stands still.
    Error::Code Move_Motor(int32_t direction, uint8_t flags, uint16_t steps);
    Error::Code Stop_Motor();

    Error::Code Write_To_LCD(int32_t line, const char* text);

    Error::Code Read_Calibration(Stage_Calibration_Settings& settings);
    /// The temperatures are the caller's; the rest is taken from the record.
    Error::Code Write_Calibration(Stage_Calibration_Settings settings);

    /// Sends the sensor a line and leaves the first line of its answer in the record.
    Error::Code Ask_Sensor(std::string_view text);
    [[nodiscard]] std::string_view Sensor_Answer() const { return Text_In(io_.Text); }

    Stage_Patience patience;

private:
    [[nodiscard]] Accessory_Link Link() const;
    void Warn(const char* message);
    Accessory_Packet Begin(uint8_t code, const Accessory_Packet& arguments);
    Error::Code Poll_Status();
    Error::Code Poll_Until_Idle(bool stop_at_bound);
    Error::Code Drive_Motor(Stage_Command command, const Accessory_Packet& arguments);
    template <typename Reply>
    Error::Code Access_Memory(uint8_t code, const Accessory_Packet& arguments, Reply& reply);
    Error::Code Write_Page(uint8_t address, const Accessory_Packet& data);

    const Stage_Model& model_;
    uint32_t& present_;
    uint32_t& device_version_;
    int32_t& command_;
    std::span<uint8_t, 16> block_a_;
    std::span<uint8_t, 16> block_b_;
    uint32_t& calibration_word_;
    Stage_Status_Record& status_;
    Stage_IO_Record& io_;
    const char* warning_ = nullptr;
};

/// The flags of Move_Motor that the host asks for with mode 1.
inline constexpr uint8_t Motor_Mode_1_Flags = 0xC0;

/// The body of a status export: the record is copied out whatever the status says.
template <typename Record>
Error::Code Copy_Stage_Status(Stage& stage, const Record& record, Record* copy)
{
    if (copy == nullptr)
        return stage.Finish(Error::Chamber_Invalid_Command);
    const Error::Code error = stage.Read_Status();
    *copy = record;
    return error;
}

} // namespace qmb
